#pragma once
// The three catalogues of Frames: classic frames and artistic frames (a frame
// image laid round the picture by ArtisticFrameShaderFsh) and before-and-after
// collages (CollageFrameShaderFsh). Row 0 of each is "Original": no frame.
//
// Descriptions are English (N_: translated where shown). Images are resources
// by name, made at build time by resources/FramesResources.cpp.
#include <string>
#include <vector>

// How a frame image is laid round a picture of any shape (the program's
// "frameType"). Every frame image is a square whose outer third holds the
// corners; the middle third of each edge is what the longer sides extend.
enum FramesFrameType : unsigned {
    FramesFrameStretched = 0,  // the edges' middle third stretches (plain mats, bevels, brushed edges)
    FramesFramePatterned = 1,  // the edges' middle third holds a short pattern that repeats in whole periods
    FramesFrameTiled = 2,      // the edges' middle third repeats as a whole (rings, cells)
};

struct FramesFrameRow {
    const char* description;
    const char* image;
    const char* icon;
    FramesFrameType type;
};

struct FramesCollageRow {
    const char* description;
    const char* image;
    const char* icon;
};

namespace FramesCatalogue {

const std::vector<FramesFrameRow>& classic();
const std::vector<FramesFrameRow>& artistic();
const std::vector<FramesCollageRow>& collage();

// The mask of a collage image: its last path component without the
// extension, then "-mask.png" ("frames-collage-03.png" -> "frames-collage-03-mask.png").
std::string maskFromTextureName(const std::string& name);

// The logo a collage carries in its corner.
inline constexpr const char* kCollageLogo = "frames-collage-logo.png";

// Periods of a patterned frame's edge pattern in the middle third of its
// image (the programs and the images agree on it).
inline constexpr int kPatternPeriodsPerThird = 4;

// Every image the catalogues name (frames, masks, buttons, the logo).
std::vector<std::string> allImageNames();

}  // namespace FramesCatalogue
