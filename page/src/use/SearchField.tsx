// The search box of the Use toolbar and the Manage sidebar: one query, shared by both views.
import { Search, X } from "lucide-react";
import { useEffect } from "react";
import type { Prompt } from "../bridge";
import { prepareSearch } from "../library/model";
import { useApp } from "../shell/AppContext";

// Every answer brings new prompt objects; their search texts are prepared while the page is idle.
function usePreparedSearch(prompts: readonly Prompt[] | undefined) {
  useEffect(() => {
    if (!prompts || typeof requestIdleCallback !== "function") return;
    let handle = 0;
    const step = (start: number) => (deadline: IdleDeadline) => {
      const next = prepareSearch(prompts, start, () => deadline.timeRemaining() > 2);
      if (next < prompts.length) handle = requestIdleCallback(step(next));
    };
    handle = requestIdleCallback(step(0));
    return () => cancelIdleCallback(handle);
  }, [prompts]);
}

export function SearchField() {
  const { library, searchQuery, setSearchQuery, searchInputRef } = useApp();
  usePreparedSearch(library?.prompts);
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
