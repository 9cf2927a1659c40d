import { Check } from "lucide-react";

export function FeedbackToast({ message }: { message: string }) {
  return (
    <div className="feedback-toast" role="status">
      <Check size={14} strokeWidth={2.5} className="feedback-toast-icon" aria-hidden="true" />
      <span>{message}</span>
    </div>
  );
}
