// The Use view: find prompts and copy them with one click.
export function UseView() {
  return <div className="library-content" />;
}
