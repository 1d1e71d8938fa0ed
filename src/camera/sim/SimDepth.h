#pragma once

#include <cstdint>
#include <vector>

// A specimen with depth: the slide tilts, so its depth runs from 0 at the
// left edge to 1 at the right. Only what lies within the depth of field
// around the focus depth is sharp; the rest blurs with its distance from it.

// Half the depth of field, in the same units as the depth.
constexpr double kDepthOfField = 0.08;

// The scene's depth at the middle of column x of a picture width wide.
double SceneDepth(int x, int width);

// The focus depth (0..1) a manual focus position 1..240 reaches.
double FocusDepthOf(int position);

// The box blur radius in pixels for a point at depth with focus at focusDepth,
// in a picture height pixels high: 0 within the depth of field, growing with
// the distance beyond it, capped at a fiftieth of the height.
int DepthBlurRadius(double depth, double focusDepth, int height);

// Blurs RGB rows of width * 3 bytes (no padding) column by column as their
// depth says: a box of the column's radius, across and down.
void BlurByDepth(std::vector<std::uint8_t>& rgb, int width, int height, double focusDepth);
