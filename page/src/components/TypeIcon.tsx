import {
  BookOpen,
  Briefcase,
  Camera,
  ChefHat,
  CodeXml,
  Dumbbell,
  FileText,
  Gamepad2,
  GraduationCap,
  HeartPulse,
  Image,
  Lightbulb,
  Megaphone,
  Music,
  Palette,
  PenLine,
  Plane,
  Sparkles,
  Video,
  Wrench,
  type LucideIcon,
} from "lucide-react";

export interface TypeIconEntry {
  key: string;
  label: string;
  Icon: LucideIcon;
}

// The icons a prompt type may carry: exactly the names the store accepts, in picker order.
export const TYPE_ICONS: readonly TypeIconEntry[] = [
  { key: "file-text", label: "General", Icon: FileText },
  { key: "code-2", label: "Code", Icon: CodeXml },
  { key: "video", label: "Video", Icon: Video },
  { key: "image", label: "Image", Icon: Image },
  { key: "chef-hat", label: "Cooking", Icon: ChefHat },
  { key: "book-open", label: "Reading", Icon: BookOpen },
  { key: "pen-line", label: "Writing", Icon: PenLine },
  { key: "briefcase", label: "Work", Icon: Briefcase },
  { key: "graduation-cap", label: "Learning", Icon: GraduationCap },
  { key: "lightbulb", label: "Ideas", Icon: Lightbulb },
  { key: "palette", label: "Design", Icon: Palette },
  { key: "camera", label: "Photography", Icon: Camera },
  { key: "music", label: "Music", Icon: Music },
  { key: "gamepad-2", label: "Games", Icon: Gamepad2 },
  { key: "heart-pulse", label: "Health", Icon: HeartPulse },
  { key: "dumbbell", label: "Fitness", Icon: Dumbbell },
  { key: "plane", label: "Travel", Icon: Plane },
  { key: "megaphone", label: "Marketing", Icon: Megaphone },
  { key: "wrench", label: "Tools", Icon: Wrench },
  { key: "sparkles", label: "Creative", Icon: Sparkles },
];

export const DEFAULT_TYPE_ICON = "file-text";

export const TYPE_ICON_CHOICES: readonly { key: string; label: string }[] = TYPE_ICONS.map(({ key, label }) => ({ key, label }));

export function TypeIcon({ icon, size = 12 }: { icon: string; size?: number }) {
  const Icon = (TYPE_ICONS.find((entry) => entry.key === icon) ?? TYPE_ICONS[0]).Icon;
  return <Icon size={size} aria-hidden="true" />;
}
