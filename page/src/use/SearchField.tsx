// The search box of the Use toolbar and the Manage sidebar: one query, shared by both views.
import { Search, X } from "lucide-react";
import { useApp } from "../shell/AppContext";

export function SearchField() {
  const { searchQuery, setSearchQuery, searchInputRef } = useApp();
  return (
    <label className="search-field">
      <Search size={15} aria-hidden="true" />
      <input
        ref={searchInputRef}
        type="text"
        aria-label="Search prompts and tags"
        placeholder="Search names, text, tags"
        spellCheck={false}
        value={searchQuery}
        onChange={(event) => setSearchQuery(event.target.value)}
      />
      {searchQuery !== "" && (
        <button
          type="button"
          className="search-clear"
          aria-label="Clear search"
          title="Clear search"
          onClick={() => {
            setSearchQuery("");
            searchInputRef.current?.focus();
          }}
        >
          <X size={13} aria-hidden="true" />
        </button>
      )}
    </label>
  );
}
