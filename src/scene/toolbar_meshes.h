#pragma once

#include <array>
#include <vector>

namespace zev {

using MeshPoint = std::array<float, 3>;

// One flat-shaded triangle: its three corners share the face normal.
struct MeshTriangle {
    MeshPoint normal;
    std::array<MeshPoint, 3> corners;
};

// A toolbar button mesh as plain data, before it becomes a display list. Each batch is one
// glBegin(GL_TRIANGLES) ... glEnd(). With zTurns empty the batches are drawn once; otherwise
// they are drawn once per entry, each time after turning the model-view matrix by that many
// degrees about z (the turns add up).
struct ToolbarMesh {
    std::array<float, 3> diffuse{};
    std::vector<std::vector<MeshTriangle>> batches;
    std::vector<float> zTurns;
};

// Offsets of the meshes in the block of toolbar lists (the other three names of the block stay
// empty).
enum ToolbarMeshOffset : unsigned {
    kMeshArrow = 2, // back and forward: arrow along x, head towards +x, wide in z
    kMeshUp = 3,    // up: flat arrow pointing +y
    kMeshCross = 4, // delete: a rounded bar drawn at -30 and +30 degrees
    kMeshStar = 5,  // make: spiky orange star
    kMeshListCount = 7,
};

// The meshes, made procedurally. Triangle counts and extents:
//   arrow  shaft 561 + head 628 triangles; x -7.70 ... 6.58, y -0.52 ... 1.01, z -3.52 ... 3.45
//   up     120 triangles; x -3.28 ... 3.28, y -4.67 ... 4.35, z -0.93 ... 0.93
//   cross  one bar of 1002 triangles, x -5.46 ... 5.46, y -1.71 ... 1.60, z -0.48 ... 0.48
//   star   60 triangles over 24 points at radius 1.93 (inner) and 4.44 (spike tips)
ToolbarMesh ArrowMesh();
ToolbarMesh UpMesh();
ToolbarMesh CrossMesh();
ToolbarMesh StarMesh();

// Generates kMeshListCount consecutive display lists and compiles (without executing) the four
// meshes into base + kMeshArrow ... base + kMeshStar. Each list first sets the mesh material:
// colour-material tracking the diffuse colour on both faces, shininess 11, specular
// (0.5, 0.4, 1.0), an ambient reflectance of 0.7 x the mesh colour, and the mesh colour as the
// current colour. The colour-material mode (diffuse only), shininess and specular stay in effect
// after a list has run. Needs a current GL context.
// Returns the base, or 0 when no names could be had (the buttons then draw nothing).
unsigned BuildToolbarMeshes();
// Deletes the block (a base of 0 is ignored); the context that built it must be current.
void DeleteToolbarMeshes(unsigned base);

} // namespace zev
