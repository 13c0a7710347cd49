#include "scene/toolbar_meshes.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace zev {

namespace {

using P = MeshPoint;
using Batch = std::vector<MeshTriangle>;
using Ring = std::vector<P>;

constexpr double kPi = std::numbers::pi;

P Sub(const P& a, const P& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
P Mid(const P& a, const P& b) {
    return {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
}
float Dot(const P& a, const P& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
P Cross(const P& a, const P& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
P Centroid(const P& a, const P& b, const P& c) {
    return {(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3};
}
P Point(double x, double y, double z) {
    return {float(x), float(y), float(z)};
}

// Appends a triangle wound counter-clockwise as seen from the side that `outward` points to,
// so that the face normal derived from the winding points out of the solid.
void AddFace(Batch& out, const P& a, P b, P c, const P& outward) {
    if (Dot(Cross(Sub(b, a), Sub(c, a)), outward) < 0)
        std::swap(b, c);
    out.push_back(MeshTriangle{{}, {a, b, c}});
}

// The quads between two rings of equal size, split into two triangles each; `outward` gives the
// outside direction of the quad that starts at point i.
template <typename Outward> void AddBand(Batch& out, const Ring& a, const Ring& b, Outward outward) {
    const std::size_t n = a.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = (i + 1) % n;
        const P dir = outward(i, Centroid(a[i], a[j], b[j]));
        AddFace(out, a[i], a[j], b[j], dir);
        AddFace(out, a[i], b[j], b[i], dir);
    }
}

// Triangles from one apex to every edge of a ring.
void AddFan(Batch& out, const P& apex, const Ring& ring, const P& outward) {
    for (std::size_t i = 0; i < ring.size(); ++i)
        AddFace(out, apex, ring[i], ring[(i + 1) % ring.size()], outward);
}

// Scales and moves every corner so that the batches together fill the box lo ... hi exactly.
void FitToBox(std::vector<Batch>& batches, const P& lo, const P& hi) {
    P mn{1e30f, 1e30f, 1e30f}, mx{-1e30f, -1e30f, -1e30f};
    for (const Batch& batch : batches)
        for (const MeshTriangle& t : batch)
            for (const P& p : t.corners)
                for (int k = 0; k < 3; ++k) {
                    mn[k] = std::min(mn[k], p[k]);
                    mx[k] = std::max(mx[k], p[k]);
                }
    for (Batch& batch : batches)
        for (MeshTriangle& t : batch)
            for (P& p : t.corners)
                for (int k = 0; k < 3; ++k)
                    p[k] = lo[k] + (p[k] - mn[k]) * ((hi[k] - lo[k]) / (mx[k] - mn[k]));
}

// Flat shading: each triangle's corners get the normal of its plane.
void SetFaceNormals(std::vector<Batch>& batches) {
    for (Batch& batch : batches)
        for (MeshTriangle& t : batch) {
            const P n = Cross(Sub(t.corners[1], t.corners[0]), Sub(t.corners[2], t.corners[0]));
            const float length = std::sqrt(Dot(n, n));
            t.normal = length > 0 ? P{n[0] / length, n[1] / length, n[2] / length} : P{0, 0, 1};
        }
}

// Cross-section of the arrow: a flattened superellipse in the (z, y) plane, so the slab has flat
// faces with rounded rims. Point m of M at x, centred on (y0, 0), half-width a (z), half-height b.
Ring SlabRing(int m, double x, double y0, double a, double b) {
    Ring ring;
    ring.reserve(std::size_t(m));
    for (int i = 0; i < m; ++i) {
        const double t = 2 * kPi * i / m;
        const double c = std::cos(t), s = std::sin(t);
        const double z = a * std::copysign(std::pow(std::fabs(c), 2.0 / 3.0), c);
        const double y = b * std::copysign(std::pow(std::fabs(s), 2.0 / 3.0), s);
        ring.push_back(Point(x, y0 + y, z));
    }
    return ring;
}

// A ring's outside direction at a face: away from the ring's axis through (x, y0, 0).
auto AwayFromAxis(double y0) {
    return [y0](std::size_t, const P& c) { return P{0, c[1] - float(y0), c[2]}; };
}

// The outline of a flat solid (x, y) and the way its faces are built: an inset cap on each side,
// bevels down to the outline, and (with a wall) a straight side between the two.
using Outline = std::vector<std::array<double, 2>>;

// Moves each corner of a counter-clockwise outline inwards so that every edge lies `inset` from
// the original one (mitred corners).
Outline InsetOutline(const Outline& o, double inset) {
    const std::size_t n = o.size();
    Outline result(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& prev = o[(i + n - 1) % n];
        const auto& cur = o[i];
        const auto& next = o[(i + 1) % n];
        auto inward = [](const std::array<double, 2>& from, const std::array<double, 2>& to) {
            const double dx = to[0] - from[0], dy = to[1] - from[1];
            const double len = std::hypot(dx, dy);
            return std::array<double, 2>{-dy / len, dx / len};
        };
        const auto n1 = inward(prev, cur);
        const auto n2 = inward(cur, next);
        double mx = n1[0] + n2[0], my = n1[1] + n2[1];
        const double ml = std::hypot(mx, my);
        mx /= ml;
        my /= ml;
        const double along = inset / (mx * n1[0] + my * n1[1]);
        result[i] = {cur[0] + mx * along, cur[1] + my * along};
    }
    return result;
}

Ring RingAt(const Outline& o, double z) {
    Ring ring;
    for (const auto& p : o)
        ring.push_back(Point(p[0], p[1], z));
    return ring;
}

// A slab over a counter-clockwise, star-shaped outline: a fan cap on each face (from `centre`,
// a point that sees the whole inset outline), a bevel from each cap to the outline, and
// `wallSteps` bands of straight wall between the bevels (0: the two bevels meet at the rim).
Batch PillowSlab(const Outline& outline, const Outline& inset, std::array<double, 2> centre,
                 double halfThickness, double rimHalfThickness, int wallSteps) {
    std::vector<Ring> rings;
    rings.push_back(RingAt(inset, halfThickness));
    if (wallSteps == 0) {
        rings.push_back(RingAt(outline, 0));
    } else {
        for (int k = 0; k <= wallSteps; ++k)
            rings.push_back(RingAt(outline, rimHalfThickness * (1 - 2.0 * k / wallSteps)));
    }
    rings.push_back(RingAt(inset, -halfThickness));

    const std::size_t n = outline.size();
    // Outside direction of the band quads that start at corner i: the outline edge's outer
    // normal, tilted up or down on the bevels.
    std::vector<std::array<float, 2>> edgeOut(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& a = outline[i];
        const auto& b = outline[(i + 1) % n];
        const double dx = b[0] - a[0], dy = b[1] - a[1];
        const double len = std::hypot(dx, dy);
        edgeOut[i] = {float(dy / len), float(-dx / len)};
    }
    Batch out;
    AddFan(out, Point(centre[0], centre[1], halfThickness), rings.front(), P{0, 0, 1});
    for (std::size_t k = 0; k + 1 < rings.size(); ++k)
        AddBand(out, rings[k], rings[k + 1], [&](std::size_t i, const P& c) {
            const float tilt = c[2] > 1e-4f ? 1.0f : (c[2] < -1e-4f ? -1.0f : 0.0f);
            return P{edgeOut[i][0], edgeOut[i][1], tilt};
        });
    AddFan(out, Point(centre[0], centre[1], -halfThickness), rings.back(), P{0, 0, -1});
    return out;
}

ToolbarMesh Finish(std::array<float, 3> diffuse, std::vector<Batch> batches, const P& lo, const P& hi) {
    FitToBox(batches, lo, hi);
    SetFaceNormals(batches);
    ToolbarMesh mesh;
    mesh.diffuse = diffuse;
    mesh.batches = std::move(batches);
    return mesh;
}

constexpr std::array<float, 3> kArrowBlue{0.35f, 0.5f, 0.95f};

void SetMeshMaterial(const std::array<float, 3>& diffuse) {
    glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 11);
    const GLfloat specular[4] = {0.5f, 0.4f, 1.0f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    // Colour-material no longer tracks the ambient reflectance, which would otherwise keep
    // whatever colour was current before the first mesh (white, in the scene) and wash the
    // meshes out. A share of the mesh's own colour keeps the shaded sides saturated.
    const GLfloat ambient[4] = {0.7f * diffuse[0], 0.7f * diffuse[1], 0.7f * diffuse[2], 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glColor3f(diffuse[0], diffuse[1], diffuse[2]);
}

void CompileMesh(unsigned list, const ToolbarMesh& mesh) {
    glNewList(list, GL_COMPILE);
    SetMeshMaterial(mesh.diffuse);
    glPushMatrix();
    const std::vector<float> once{0.0f};
    for (const float turn : mesh.zTurns.empty() ? once : mesh.zTurns) {
        if (turn != 0)
            glRotatef(turn, 0, 0, 1);
        for (const Batch& batch : mesh.batches) {
            glBegin(GL_TRIANGLES);
            for (const MeshTriangle& t : batch)
                for (const P& p : t.corners) {
                    glNormal3fv(t.normal.data());
                    glVertex3fv(p.data());
                }
            glEnd();
        }
    }
    glPopMatrix();
    glEndList();
}

} // namespace

ToolbarMesh ArrowMesh() {
    const double y0 = 0.25; // the slab's middle; the fit puts it where the box says

    // Shaft: 9 rings of 33 points (8 bands) and a domed back cap, 33 * 17 = 561 triangles. It
    // widens a little towards the head and runs into it, so no seam shows.
    constexpr int kShaftPoints = 33;
    const double shaftBack = -7.7, shaftFront = 1.5;
    struct Station {
        double x, scale;
    };
    std::vector<Station> stations{{-7.52, 0.62}, {-7.25, 0.87}, {-6.9, 0.97}};
    for (int k = 0; k < 6; ++k)
        stations.push_back({-6.4 + (shaftFront + 6.4) * k / 5.0, 1.0});
    std::vector<Ring> shaft;
    for (const Station& s : stations) {
        const double u = (s.x - shaftBack) / (shaftFront - shaftBack);
        shaft.push_back(SlabRing(kShaftPoints, s.x, y0, s.scale * (1.0 + 0.3 * u * u), s.scale * 0.5));
    }
    Batch shaftBatch;
    AddFan(shaftBatch, Point(shaftBack, y0, 0), shaft.front(), P{-1, 0, 0});
    for (std::size_t k = 0; k + 1 < shaft.size(); ++k)
        AddBand(shaftBatch, shaft[k], shaft[k + 1], AwayFromAxis(y0));

    // Head: 9 rings of 35 points tapering to the tip, a flat back face triangulated from one
    // corner: 2 * 35 * 8 + 35 + 33 = 628 triangles. The slightly hollow flanks make the point
    // look sharper than a plain cone.
    constexpr int kHeadPoints = 35;
    constexpr int kHeadRings = 9;
    const double headBack = 0.9, tip = 6.58;
    std::vector<Ring> head;
    for (int k = 0; k < kHeadRings; ++k) {
        const double u = double(k) / kHeadRings;
        const double x = headBack + (tip - headBack) * u;
        head.push_back(SlabRing(kHeadPoints, x, y0, 3.5 * std::pow(1 - u, 1.15), 0.78 * (1 - 0.55 * u)));
    }
    Batch headBatch;
    const Ring& back = head.front();
    for (std::size_t i = 1; i + 1 < back.size(); ++i)
        AddFace(headBatch, back[0], back[i], back[i + 1], P{-1, 0, 0});
    for (std::size_t k = 0; k + 1 < head.size(); ++k)
        AddBand(headBatch, head[k], head[k + 1], AwayFromAxis(y0));
    const Ring& last = head.back();
    for (std::size_t i = 0; i < last.size(); ++i) {
        const P& a = last[i];
        const P& b = last[(i + 1) % last.size()];
        const P mid = Mid(a, b);
        AddFace(headBatch, Point(tip, y0, 0), a, b, P{0.3f, mid[1] - float(y0), mid[2]});
    }

    return Finish(kArrowBlue, {std::move(shaftBatch), std::move(headBatch)}, P{-7.70f, -0.52f, -3.52f},
                  P{6.58f, 1.01f, 3.45f});
}

ToolbarMesh UpMesh() {
    // Counter-clockwise outline of an upward arrow: apex, left flank, wing, stem, bottom, and
    // back up the right side; 15 corners (the long edges are split so the caps' fans stay even).
    const double apex = 4.35, wing = 3.28, base = -0.35, stem = 1.15, bottom = -4.67;
    auto flank = [&](double t, double side) {
        return std::array<double, 2>{side * wing * t, apex + (base - apex) * t};
    };
    const Outline outline{
        {0, apex},
        flank(1.0 / 3, -1),
        flank(2.0 / 3, -1),
        {-wing, base},
        {-stem, base},
        {-stem, (base + bottom) / 2},
        {-stem, bottom},
        {-stem / 3, bottom},
        {stem / 3, bottom},
        {stem, bottom},
        {stem, (base + bottom) / 2},
        {stem, base},
        {wing, base},
        flank(2.0 / 3, 1),
        flank(1.0 / 3, 1),
    };
    // Caps (2 * 15) and three bands (bevel, wall, bevel; 3 * 30): 120 triangles. The caps' fans
    // start just above the inset wing line, the one place that sees both wings and the stem.
    const double inset = 0.32;
    const Outline inner = InsetOutline(outline, inset);
    Batch batch = PillowSlab(outline, inner, {0, base + inset + 0.05}, 0.93, 0.45, 1);
    return Finish(kArrowBlue, {std::move(batch)}, P{-3.28f, -4.67f, -0.93f}, P{3.28f, 4.35f, 0.93f});
}

ToolbarMesh CrossMesh() {
    // One bar: a stadium outline of 167 points, a faceted rim (two bevels meeting at the outline)
    // and a flat cap on each face: 2 * 167 + 2 * 2 * 167 = 1002 triangles.
    constexpr int kPoints = 167;
    const double radius = 1.655, half = 5.46 - radius;
    const double perimeter = 4 * half + 2 * kPi * radius;
    auto at = [&](double s, double r) {
        double cx, phi;
        if (s < kPi * radius) {
            cx = half;
            phi = -kPi / 2 + s / radius;
        } else if ((s -= kPi * radius) < 2 * half) {
            cx = half - s;
            phi = kPi / 2;
        } else if ((s -= 2 * half) < kPi * radius) {
            cx = -half;
            phi = kPi / 2 + s / radius;
        } else {
            s -= kPi * radius;
            cx = -half + s;
            phi = 3 * kPi / 2;
        }
        return std::array<double, 2>{cx + r * std::cos(phi), r * std::sin(phi)};
    };
    const double bevel = 0.55;
    Outline outline, inner;
    for (int i = 0; i < kPoints; ++i) {
        const double s = perimeter * i / kPoints;
        outline.push_back(at(s, radius));
        inner.push_back(at(s, radius - bevel));
    }
    Batch bar = PillowSlab(outline, inner, {0, 0}, 0.48, 0, 0);
    ToolbarMesh mesh =
        Finish({0.95f, 0.2f, 0.2f}, {std::move(bar)}, P{-5.46f, -1.71f, -0.48f}, P{5.46f, 1.60f, 0.48f});
    // The second turn is relative to the first: the bars lie at -30 and +30 degrees.
    mesh.zTurns = {-30.0f, 60.0f};
    return mesh;
}

ToolbarMesh StarMesh() {
    // Twelve spikes along the corners of an icosahedron. Spike i rises from the five inner
    // points that neighbour corner i to a tip far out: 12 * 5 = 60 triangles over 12 tips and 12
    // inner points. Each inner point hides inside its own spike.
    constexpr double kInner = 1.93, kTip = 4.44;
    const double phi = (1 + std::sqrt(5.0)) / 2;
    std::vector<std::array<double, 3>> dirs;
    for (const double a : {-1.0, 1.0})
        for (const double b : {-phi, phi}) {
            dirs.push_back({0, a, b});
            dirs.push_back({a, b, 0});
            dirs.push_back({b, 0, a});
        }
    const double len = std::sqrt(1 + phi * phi);
    for (auto& d : dirs)
        for (double& c : d)
            c /= len;

    Batch batch;
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        const auto& d = dirs[i];
        // The five neighbours (unit icosahedron edge: dot product 1 / sqrt(5)), in turn order
        // around d.
        std::vector<std::pair<double, std::size_t>> ring;
        const std::array<double, 3> e1 = std::fabs(d[0]) < 0.9 ? std::array<double, 3>{0, -d[2], d[1]}
                                                               : std::array<double, 3>{-d[2], 0, d[0]};
        const std::array<double, 3> e2{d[1] * e1[2] - d[2] * e1[1], d[2] * e1[0] - d[0] * e1[2],
                                       d[0] * e1[1] - d[1] * e1[0]};
        for (std::size_t j = 0; j < dirs.size(); ++j) {
            const auto& o = dirs[j];
            const double dot = d[0] * o[0] + d[1] * o[1] + d[2] * o[2];
            if (j == i || dot < 0.4)
                continue;
            const double u = o[0] * e1[0] + o[1] * e1[1] + o[2] * e1[2];
            const double v = o[0] * e2[0] + o[1] * e2[1] + o[2] * e2[2];
            ring.push_back({std::atan2(v, u), j});
        }
        std::sort(ring.begin(), ring.end());
        const P tip = Point(d[0] * kTip, d[1] * kTip, d[2] * kTip);
        for (std::size_t k = 0; k < ring.size(); ++k) {
            const auto& a = dirs[ring[k].second];
            const auto& b = dirs[ring[(k + 1) % ring.size()].second];
            const P pa = Point(a[0] * kInner, a[1] * kInner, a[2] * kInner);
            const P pb = Point(b[0] * kInner, b[1] * kInner, b[2] * kInner);
            // The face's outside is the side away from the centre of the star.
            AddFace(batch, tip, pa, pb, Centroid(tip, pa, pb));
        }
    }
    std::vector<Batch> batches{std::move(batch)};
    SetFaceNormals(batches);
    ToolbarMesh mesh;
    mesh.diffuse = {1.0f, 0.48f, 0.105f};
    mesh.batches = std::move(batches);
    return mesh;
}

unsigned BuildToolbarMeshes() {
    const GLuint base = glGenLists(kMeshListCount);
    if (base == 0)
        return 0;
    CompileMesh(base + kMeshArrow, ArrowMesh());
    CompileMesh(base + kMeshUp, UpMesh());
    CompileMesh(base + kMeshCross, CrossMesh());
    CompileMesh(base + kMeshStar, StarMesh());
    return base;
}

void DeleteToolbarMeshes(unsigned base) {
    if (base != 0)
        glDeleteLists(base, kMeshListCount);
}

} // namespace zev
