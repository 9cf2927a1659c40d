// The 32 × 32 logo: a coral square with a dark round mark in its lower half.
export const LOGO_DATA_URL =
  "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAACAAAAAgCAYAAABzenr0AAAASklEQVR42mP431/5fyAxw6gDRh0w6oBRB4w6YNQBow4YdcCoA4asA8SFpVAwXR2Abjkljhh6DsBlObmOGI2CoZkLRguiUQdQEwMAU7fSLjwyTa8AAAAASUVORK5CYII=";
