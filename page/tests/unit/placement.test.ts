import { describe, expect, test } from "vitest";
import { placePopover } from "../../src/components/SelectMenu";
import { placeTooltip } from "../../src/components/usePreviewTooltip";

const viewport = { width: 420, height: 800 };

describe("select popover placement", () => {
  test.each([
    ["as wide as a wide trigger, under it", { left: 20, top: 100, bottom: 134, width: 300 }, "below", { left: 20, width: 300, top: 140, maxHeight: 652 }],
    ["at least 180 wide", { left: 20, top: 100, bottom: 134, width: 90 }, "below", { left: 20, width: 180, top: 140, maxHeight: 652 }],
    ["never closer than 8 to the right edge", { left: 380, top: 100, bottom: 134, width: 30 }, "below", { left: 232, width: 180, top: 140, maxHeight: 652 }],
    ["never closer than 8 to the left edge", { left: 2, top: 100, bottom: 134, width: 200 }, "below", { left: 8, width: 200, top: 140, maxHeight: 652 }],
    ["never wider than the viewport − 16", { left: 0, top: 100, bottom: 134, width: 500 }, "below", { left: 8, width: 404, top: 140, maxHeight: 652 }],
    ["little room below still leaves 120", { left: 20, top: 740, bottom: 774, width: 200 }, "below", { left: 20, width: 200, top: 780, maxHeight: 120 }],
    ["above: bottom edge 6 over the trigger", { left: 20, top: 700, bottom: 734, width: 200 }, "above", { left: 20, width: 200, bottom: 106, maxHeight: 686 }],
    ["above with little room still leaves 120", { left: 20, top: 60, bottom: 94, width: 200 }, "above", { left: 20, width: 200, bottom: 746, maxHeight: 120 }],
  ] as const)("%s", (_name, trigger, placement, expected) => {
    expect(placePopover(trigger, viewport, placement)).toEqual(expected);
  });
});

describe("preview tooltip placement", () => {
  test.each([
    ["below a target in the upper half", { left: 100, right: 200, top: 100, bottom: 130 }, { left: 150, top: 136, above: false }],
    ["above a target in the lower half", { left: 100, right: 200, top: 500, bottom: 530 }, { left: 150, top: 494, above: true }],
    ["kept 10 + half its width from the left edge", { left: 5, right: 25, top: 100, bottom: 120 }, { left: 150, top: 126, above: false }],
    ["kept 10 + half its width from the right edge", { left: 400, right: 418, top: 100, bottom: 120 }, { left: 270, top: 126, above: false }],
  ])("%s", (_name, target, expected) => {
    expect(placeTooltip(target, viewport)).toEqual(expected);
  });

  test.each([
    ["a tooltip drawn wider than assumed still ends 10 inside the right edge", 300, 260],
    ["a narrow tooltip may come as close as 10 to the right edge", 100, 360],
  ])("%s", (_name, width, left) => {
    expect(placeTooltip({ left: 400, right: 418, top: 100, bottom: 120 }, viewport, width).left).toBe(left);
  });

  test("a narrow window narrows the tooltip to the viewport − 20", () => {
    expect(placeTooltip({ left: 0, right: 10, top: 10, bottom: 20 }, { width: 200, height: 400 }).left).toBe(100);
  });
});
