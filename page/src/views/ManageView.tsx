// The Manage view: the sidebar with its list, and the prompt or shared-block editor beside it.
export function ManageView() {
  return <div className="management-sidebar" />;
}
