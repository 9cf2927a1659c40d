// The Use view: find prompts and copy them with one click.
export { UseView } from "../use/UseView";
