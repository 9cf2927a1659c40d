// The search box of the Use toolbar and the Manage sidebar: one query, shared by both views.
import { Search, X } from "lucide-react";
import { useEffect } from "react";
import type { Prompt } from "../bridge";
import { prepareSearch } from "../library/model";
import { useApp } from "../shell/AppContext";

// Every answer brings new prompt objects; their search texts are prepared while the page is idle, in
// short slices (WebKit may lack requestIdleCallback, so timers stand in for it there).
function usePreparedSearch(prompts: readonly Prompt[] | undefined) {
  useEffect(() => {
    if (!prompts) return;
    const idle = typeof requestIdleCallback === "function";
    let handle = 0;
    const step = (start: number) => (deadline?: IdleDeadline) => {
      const until = performance.now() + 8;
      const next = prepareSearch(prompts, start, () => (deadline ? deadline.timeRemaining() > 2 : performance.now() < until));
      if (next < prompts.length) schedule(next);
    };
    const schedule = (start: number) => {
      handle = idle ? requestIdleCallback(step(start)) : window.setTimeout(step(start), 20);
    };
    schedule(0);
    return () => (idle ? cancelIdleCallback(handle) : window.clearTimeout(handle));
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
