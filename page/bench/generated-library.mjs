// The snapshot that load_library answers for the generated benchmark library of
// bench/library_fixture.cpp: the same banks, prompt types, prompts, blocks, options, choices, tags and
// preferences, built here so the page can be measured without a core. Keep the two in step.
const SHARED = 20;

const pad2 = (n) => String(n).padStart(2, "0");
const stamp = (i) => new Date(Date.UTC(2024, 0, 1) + i * 1000).toISOString();

function sharedMarkers() {
  let markers = "";
  for (let index = 1; index <= SHARED; index++) markers += `{{shared${pad2(index)}}}${index % 4 === 0 ? "\n" : " "}`;
  return markers;
}

const modeOfShared = (j) => (j % 3 === 0 ? "many" : j % 3 === 1 ? "one" : "fixed");

// Blocks and options get ids in the order the fixture inserts them: shared blocks first, then every
// prompt's "topic" block, then every prompt's "tone" block; options block by block.
export function generatedLibrary(count, { allBanks = true } = {}) {
  const markers = sharedMarkers();
  let optionId = 0;
  const optionsFor = (blockId, key, mode) => {
    const positions = mode === "fixed" ? [0] : [0, 1, 2];
    return positions.map((position) => ({
      id: 0,
      position,
      name: position === 1 ? "Second" : "",
      text: `Option ${position} of ${key} in block ${blockId}`,
      flagged: false,
    }));
  };
  const blocks = [];
  for (let j = 1; j <= SHARED; j++) blocks.push({ id: j, promptId: null, key: `shared${pad2(j)}`, mode: modeOfShared(j) });
  for (let i = 1; i <= count; i++) blocks.push({ id: SHARED + i, promptId: i, key: "topic", mode: "many" });
  for (let i = 1; i <= count; i++) blocks.push({ id: SHARED + count + i, promptId: i, key: "tone", mode: "one" });
  for (const block of blocks) {
    block.options = optionsFor(block.id, block.key, block.mode);
    for (const option of block.options) option.id = ++optionId;
  }
  const sharedBlocks = blocks.slice(0, SHARED);

  const chosen = (promptId, block) =>
    block.options.filter(
      (option) => option.position === promptId % 3 || (block.mode === "many" && promptId % 2 === 0 && option.position === (promptId + 1) % 3),
    );

  const tags = [];
  for (let k = 1; k <= 20; k++) tags.push({ id: k, name: k % 2 === 0 ? `tag ${pad2(k)}` : `Tag ${pad2(k)}`, promptCount: 0 });

  const publicOption = ({ id, name, text, flagged }) => ({ id, name, text, flagged });
  const publicBlock = (block) => ({ id: block.id, key: block.key, mode: block.mode, shared: block.promptId === null, options: block.options.map(publicOption) });

  const prompts = [];
  for (let i = 1; i <= count; i++) {
    const topic = blocks[SHARED + i - 1];
    const tone = blocks[SHARED + count + i - 1];
    const sharedUsed = markers.slice(13 * (i % 3));
    const text = `Prompt ${i} writes about {{topic}} in a {{tone}} voice.\n${sharedUsed}`;
    const sharedChoice = sharedBlocks[i % 20];
    const choices = [...chosen(i, topic), ...chosen(i, tone)];
    if (sharedChoice.mode !== "fixed") choices.push(...sharedChoice.options.filter((option) => option.position === i % 2));
    const chosenIds = choices.map((option) => option.id).sort((a, b) => a - b);
    const fill = (block) => {
      if (block.mode === "fixed") return block.options[0].text;
      return block.options.filter((option) => chosenIds.includes(option.id)).map((option) => option.text).join(", ");
    };
    const usedShared = sharedBlocks.filter((block) => sharedUsed.includes(`{{${block.key}}}`));
    const composed = text.replace(/\{\{([^{}\r\n]*)\}\}/g, (_m, key) => fill([topic, tone, ...sharedBlocks].find((block) => block.key === key)));
    const tagIds = [...new Set([1 + (i % 20), 1 + ((i * 7 + 3) % 20)])];
    for (const id of tagIds) tags[id - 1].promptCount += 1;
    prompts.push({
      id: i,
      bankId: i % 10 === 0 ? 2 : 1,
      name: i % 7 === 0 ? "" : `Prompt ${i}`,
      text,
      blocks: [publicBlock(topic), publicBlock(tone)],
      usedBlockIds: [topic.id, tone.id, ...usedShared.map((block) => block.id)],
      chosenOptionIds: chosenIds,
      composed,
      tagIds: tagIds.sort((a, b) => tags[a - 1].name.toLowerCase().localeCompare(tags[b - 1].name.toLowerCase()) || a - b),
      promptTypeId: i % 6 === 0 ? null : i % 6,
      flagged: i % 5 === 0,
      copyCount: i % 17,
      createdAt: stamp(i),
      updatedAt: stamp(i),
    });
  }
  // "date": newest first, then the higher id.
  prompts.reverse();

  const usedBy = new Map(sharedBlocks.map((block) => [block.id, []]));
  for (const prompt of [...prompts].reverse())
    for (const id of prompt.usedBlockIds) usedBy.get(id)?.push({ promptId: prompt.id, label: prompt.name || `Prompt ${prompt.id} writes about {{topic}} in a {{tone}} voice.` });
  const bankOne = prompts.filter((prompt) => prompt.bankId === 1).length;

  return {
    promptTypes: [
      { id: 1, name: "Code", icon: "code-2" },
      { id: 2, name: "Video", icon: "video" },
      { id: 3, name: "Image", icon: "image" },
      { id: 4, name: "Writing", icon: "pen-line" },
      { id: 5, name: "Research", icon: "book-open" },
    ],
    banks: [
      { id: 1, name: "Personal", promptCount: bankOne },
      { id: 2, name: "Work", promptCount: count - bankOne },
    ],
    tags: [...tags].sort((a, b) => a.name.toLowerCase().localeCompare(b.name.toLowerCase()) || a.id - b.id),
    prompts: allBanks ? prompts : prompts.filter((prompt) => prompt.bankId === 1),
    sharedBlocks: sharedBlocks.map((block) => ({
      ...publicBlock(block),
      usedBy: usedBy.get(block.id).sort((a, b) => a.label.toLowerCase().localeCompare(b.label.toLowerCase())),
    })),
    preferences: {
      bankId: allBanks ? null : 1,
      promptTypeIds: [],
      theme: "light",
      interfaceScale: 100,
      viewMode: "use",
      groupBy: null,
      orderBy: "date",
      showVariations: false,
      collapsedGroups: ["none", "type:1"],
      expandedPromptIds: prompts.filter((prompt) => prompt.id % 50 === 0).map((prompt) => prompt.id).sort((a, b) => a - b),
    },
  };
}
