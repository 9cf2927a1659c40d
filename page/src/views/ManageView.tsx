// The Manage view: the sidebar with its list, and the prompt or shared-block editor beside it.
import { PromptEditor } from "../editor";
import { ManageSidebar, NoPromptOpen } from "../manage/ManageSidebar";
import { SharedBlockPane } from "../shared-blocks/SharedBlockEditor";
import { useApp } from "../shell/AppContext";

export function ManageView() {
  const { sidebarTab, promptEditor } = useApp();
  let detail;
  if (sidebarTab === "blocks") detail = <SharedBlockPane />;
  else if (promptEditor) detail = <PromptEditor />;
  else detail = <NoPromptOpen />;
  return (
    <>
      <ManageSidebar />
      {detail}
    </>
  );
}
