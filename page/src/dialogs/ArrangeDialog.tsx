import type { GroupField, SortOrder } from "../bridge";
import { AppDialog } from "../components/AppDialog";
import { SelectMenu } from "../components/SelectMenu";
import { GROUP_FIELDS, GROUP_LABELS, ORDER_LABELS } from "../library/model";
import { ErrorBanner } from "../shell/ErrorBanner";
import { useApp } from "../shell/AppContext";

const ORDERS: readonly SortOrder[] = ["date", "recent", "usage", "name"];

export function ArrangeDialog() {
  const app = useApp();
  const { busy, library } = app;
  if (!library) return null;
  const { groupBy, orderBy } = library.preferences;
  const close = () => {
    app.setArrangeOpen(false);
    app.setErrorText("");
  };

  return (
    <AppDialog title="Arrange prompts" busy={busy} onCancel={close}>
      <p>Optionally group prompts by type, then choose the order within each group.</p>
      <div className="arrangement-fields">
        <div className="field-control">
          <span className="field-label">Group by</span>
          <SelectMenu<"none" | GroupField>
            label="Grouping"
            value={groupBy ?? "none"}
            options={[{ value: "none", label: "No groups" }, ...GROUP_FIELDS.map((field) => ({ value: field, label: GROUP_LABELS[field] }))]}
            disabled={busy}
            onChange={(value) => void app.applyChange({ type: "setArrangement", groupBy: value === "none" ? null : value, orderBy })}
          />
        </div>
        <div className="field-control">
          <span className="field-label">Order</span>
          <SelectMenu<SortOrder>
            label="Prompt order"
            value={orderBy}
            options={ORDERS.map((order) => ({ value: order, label: ORDER_LABELS[order] }))}
            disabled={busy}
            onChange={(value) => void app.applyChange({ type: "setArrangement", groupBy, orderBy: value })}
          />
        </div>
      </div>
      <ErrorBanner />
      <div className="dialog-actions">
        {/* Done keeps an error on screen: the lists behind may still show what failed. */}
        <button type="button" className="solid-button" disabled={busy} onClick={() => app.setArrangeOpen(false)}>
          Done
        </button>
      </div>
    </AppDialog>
  );
}
