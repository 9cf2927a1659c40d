// The Manage view: the sidebar with its list, and the prompt or shared-block editor beside it.
import { ManageSidebar, NoPromptOpen } from "../manage/ManageSidebar";
import { PromptEditorPane } from "../manage/PromptEditorPane";
import { SharedBlockPane } from "../shared-blocks/SharedBlockEditor";
import { useApp } from "../shell/AppContext";

export function ManageView() {
  const { sidebarTab, promptEditor } = useApp();
  let detail;
  if (sidebarTab === "blocks") detail = <SharedBlockPane />;
  else if (promptEditor) detail = <PromptEditorPane />;
  else detail = <NoPromptOpen />;
  return (
    <>
      <ManageSidebar />
      {detail}
    </>
  );
}
