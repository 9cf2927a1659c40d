import { Star } from "lucide-react";

export function FlagBadge({ label = "Flagged" }: { label?: string }) {
  return (
    <span className="flag-badge" role="img" aria-label={label}>
      <Star size={11} fill="currentColor" aria-hidden="true" />
    </span>
  );
}
