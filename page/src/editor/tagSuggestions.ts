import { trimText } from "../library/text";

export const TAG_SUGGESTION_LIMIT = 8;

export function sameTagName(a: string, b: string): boolean {
  return a.toLocaleLowerCase() === b.toLocaleLowerCase();
}

export type TagEntry = { kind: "tag"; name: string } | { kind: "create"; name: string };

// The suggestions under the tag field: unchosen library tags matching the query (those starting with
// it first), then an entry that creates the typed name when no tag has it yet.
export function tagEntries(query: string, chosen: readonly string[], libraryTags: readonly string[]): TagEntry[] {
  const typed = trimText(query);
  const needle = typed.toLocaleLowerCase();
  let names = libraryTags.filter((name) => !chosen.some((each) => sameTagName(each, name)));
  if (needle !== "") {
    const matching = names.filter((name) => name.toLocaleLowerCase().includes(needle));
    const starts = (name: string) => name.toLocaleLowerCase().startsWith(needle);
    names = [...matching.filter(starts), ...matching.filter((name) => !starts(name))];
  }
  const entries: TagEntry[] = names.slice(0, TAG_SUGGESTION_LIMIT).map((name) => ({ kind: "tag", name }));
  const known = (name: string) => sameTagName(name, typed);
  if (typed !== "" && !libraryTags.some(known) && !chosen.some(known)) entries.push({ kind: "create", name: typed });
  return entries;
}

// The chosen names after adding `name`: a library tag's own spelling wins, and a name is never twice.
export function withTagAdded(chosen: readonly string[], name: string, libraryTags: readonly string[]): readonly string[] {
  const typed = trimText(name);
  if (typed === "") return chosen;
  const spelled = libraryTags.find((tag) => sameTagName(tag, typed)) ?? typed;
  return chosen.some((each) => sameTagName(each, spelled)) ? chosen : [...chosen, spelled];
}
