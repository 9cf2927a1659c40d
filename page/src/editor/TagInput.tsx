import { X } from "lucide-react";
import { useId, useState, type KeyboardEvent } from "react";
import { trimText } from "../library/text";
import { tagEntries, withTagAdded } from "./tagSuggestions";

export interface TagInputProps {
  value: readonly string[];
  libraryTags: readonly string[];
  onChange: (names: string[]) => void;
}

export function TagInput({ value, libraryTags, onChange }: TagInputProps) {
  const listId = `tag-suggestions-${useId().replace(/:/g, "")}`;
  const [query, setQuery] = useState("");
  const [highlight, setHighlight] = useState(0);
  const [open, setOpen] = useState(false);
  const entries = open ? tagEntries(query, value, libraryTags) : [];
  const current = entries.length === 0 ? -1 : Math.min(highlight, entries.length - 1);

  const add = (name: string) => {
    if (trimText(name) === "") return;
    const next = withTagAdded(value, name, libraryTags);
    if (next !== value) onChange([...next]);
    setQuery("");
    setHighlight(0);
  };

  const keyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    const key = event.key;
    if ((key === "ArrowDown" || key === "ArrowUp") && entries.length > 0) {
      event.preventDefault();
      const step = key === "ArrowDown" ? 1 : -1;
      setHighlight((current + step + entries.length) % entries.length);
    } else if (key === "Enter" || key === ",") {
      // Enter adds a tag here; it never submits the editor's form.
      event.preventDefault();
      if (trimText(query) !== "") add(current >= 0 ? entries[current].name : query);
    } else if (key === "Backspace" && query === "" && value.length > 0) {
      onChange(value.slice(0, -1));
    } else if (key === "Escape" && open) {
      event.preventDefault();
      event.stopPropagation();
      setOpen(false);
    }
  };

  return (
    <div className="tag-input">
      <div className="tag-input-box">
        {value.map((name) => (
          <span key={name} className="tag-chip">
            {name}
            <button type="button" aria-label={`Remove tag ${name}`} onClick={() => onChange(value.filter((each) => each !== name))}>
              <X size={9} aria-hidden="true" />
            </button>
          </span>
        ))}
        <input
          role="combobox"
          aria-label="Add tag"
          aria-autocomplete="list"
          aria-expanded={entries.length > 0}
          aria-controls={listId}
          placeholder={value.length === 0 ? "Add a tag" : undefined}
          value={query}
          onFocus={() => setOpen(true)}
          onChange={(event) => {
            setQuery(event.target.value);
            setHighlight(0);
            setOpen(true);
          }}
          onBlur={() => {
            add(query);
            setOpen(false);
          }}
          onKeyDown={keyDown}
        />
      </div>
      {entries.length > 0 && (
        <ul className="tag-suggestions" id={listId} role="listbox" aria-label="Tag suggestions">
          {entries.map((entry, index) => (
            <li
              key={`${entry.kind}:${entry.name}`}
              role="option"
              aria-selected={index === current}
              onMouseDown={(event) => {
                // Keeps the focus in the field, so the list stays for the next tag.
                event.preventDefault();
                add(entry.name);
              }}
            >
              {entry.kind === "create" ? (
                <>
                  <small>Create</small> “{entry.name}”
                </>
              ) : (
                entry.name
              )}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
