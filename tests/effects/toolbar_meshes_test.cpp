/*
 * Checks the mesh factories against hand-measured shapes: each case gives the batch sizes,
 * bounding box, diffuse colour and the factory to call, and the test folds every triangle corner
 * into a box, sums a signed volume to prove outward winding, and checks each normal has unit
 * length. A second test collects the star's distinct corners and checks how many there are and how
 * far from the origin they lie.
 */
#include "scene/toolbar_meshes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

namespace zev {
namespace {

struct Box {
    // Starting with lo above and hi below any real coordinate lets the first corner set both
    // bounds; a mesh with no triangles leaves lo greater than hi.
    MeshPoint lo{1e9f, 1e9f, 1e9f};
    MeshPoint hi{-1e9f, -1e9f, -1e9f};
};

Box BoundsOf(const ToolbarMesh& mesh) {
    Box box;
    for (const auto& batch : mesh.batches)
        for (const MeshTriangle& t : batch)
            for (const MeshPoint& p : t.corners)
                for (int k = 0; k < 3; ++k) {
                    box.lo[k] = std::min(box.lo[k], p[k]);
                    box.hi[k] = std::max(box.hi[k], p[k]);
                }
    return box;
}

// Six times the signed volume enclosed by the triangles: positive when the faces are wound (and
// their normals point) outwards, which is what the lighting needs.
double SignedVolume(const ToolbarMesh& mesh) {
    double v = 0;
    for (const auto& batch : mesh.batches)
        for (const MeshTriangle& t : batch) {
            const MeshPoint& a = t.corners[0];
            const MeshPoint& b = t.corners[1];
            const MeshPoint& c = t.corners[2];
            // Each term is the determinant of the rows a, b, c, which is six times the volume of
            // the tetrahedron from the origin to the triangle; on a closed surface the parts
            // outside the mesh cancel, so the sum does not depend on where the origin sits.
            v += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                 a[2] * (b[0] * c[1] - b[1] * c[0]);
        }
    return v;
}

TEST(ToolbarMeshes, ShapesCountsAndExtents) {
    struct Case {
        const char* name;
        std::function<ToolbarMesh()> make;
        std::vector<std::size_t> batchSizes;
        MeshPoint lo, hi;
        std::array<float, 3> diffuse;
    };
    const Case cases[] = {
        {"arrow",
         ArrowMesh,
         {561, 628},
         {-7.70f, -0.52f, -3.52f},
         {6.58f, 1.01f, 3.45f},
         {0.35f, 0.5f, 0.95f}},
        {"up", UpMesh, {120}, {-3.28f, -4.67f, -0.93f}, {3.28f, 4.35f, 0.93f}, {0.35f, 0.5f, 0.95f}},
        {"cross bar",
         CrossMesh,
         {1002},
         {-5.46f, -1.71f, -0.48f},
         {5.46f, 1.60f, 0.48f},
         {0.95f, 0.2f, 0.2f}},
        {"star", StarMesh, {60}, {-3.78f, -3.78f, -3.78f}, {3.78f, 3.78f, 3.78f}, {1.0f, 0.48f, 0.105f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolbarMesh mesh = c.make();
        ASSERT_EQ(mesh.batches.size(), c.batchSizes.size());
        for (std::size_t b = 0; b < c.batchSizes.size(); ++b)
            EXPECT_EQ(mesh.batches[b].size(), c.batchSizes[b]);
        const Box box = BoundsOf(mesh);
        for (int k = 0; k < 3; ++k) {
            // The expected extents are written to two decimals, so 0.02 allows for that rounding.
            EXPECT_NEAR(box.lo[k], c.lo[k], 0.02f) << "axis " << k;
            EXPECT_NEAR(box.hi[k], c.hi[k], 0.02f) << "axis " << k;
        }
        EXPECT_EQ(mesh.diffuse, c.diffuse);
        EXPECT_GT(SignedVolume(mesh), 0);
        for (const auto& batch : mesh.batches)
            for (const MeshTriangle& t : batch) {
                const MeshPoint& n = t.normal;
                // The squared length is compared, which avoids a square root; 1e-4 leaves room for
                // float rounding in the stored normals.
                ASSERT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-4f);
            }
    }
}

TEST(ToolbarMeshes, StarSpikesStandOnTwentyFourPoints) {
    const ToolbarMesh star = StarMesh();
    // The set keeps only exactly equal corners once, so corners shared by neighbouring triangles
    // count as one point.
    std::set<MeshPoint> points;
    for (const MeshTriangle& t : star.batches.front())
        points.insert(t.corners.begin(), t.corners.end());
    EXPECT_EQ(points.size(), 24u);
    std::set<int> radii; // in hundredths
    for (const MeshPoint& p : points)
        radii.insert(int(std::lround(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) * 100)));
    EXPECT_EQ(radii, (std::set<int>{193, 444}));
}

} // namespace
} // namespace zev
