/*
 * Cuts a polygon outline into triangles by ear clipping, in two independent functions that hand
 * back vertices and 16-bit indices, three per triangle. The first wants one winding, shares the
 * input points between triangles and gives up with empty outputs when it finds no ear. The second
 * takes either winding, writes three vertices of its own for each triangle and keeps a partial
 * result when it gets stuck.
 */
#include "Scripting/Triangulation.h"

#include <deque>

#include "Core/Log/Log.h"

namespace QOREngine {

namespace {

using Point = Vector2<float>;
// A count, not an index: 65535 points use indices 0 to 65534.
const size_t kMaxIndexedPoints = 65535;

float cross(const Point& u, const Point& v) { return u.x * v.y - u.y * v.x; }

// Strictly inside: a point on an edge or a corner is not.
bool strictlyInside(const Point& p, const Point& a, const Point& b, const Point& c) {
    // The three products share a sign for an inside point whichever way the triangle winds. A
    // point equal to a corner gives zeros, so a repeated corner blocks no ear.
    const float g = cross(a - p, b - p), h = cross(b - p, c - p), l = cross(c - p, a - p);
    return (g < 0 && h < 0 && l < 0) || (g > 0 && h > 0 && l > 0);
}

struct Triangle {
    Point a, b, c;
};

}  // namespace

// The points must not be the same vector as vertices, which is cleared before they are read.
// Outputs are filled only after the loop, so a false return leaves both empty.
bool triangulation(const std::vector<Point>& points, std::vector<Point>& vertices, std::vector<uint16_t>& indices) {
    vertices.clear();
    indices.clear();
    if (points.size() < 3) return false;
    if (points.size() > kMaxIndexedPoints) {
        QOR_LOG_ERROR("triangulation: %zu points do not fit 16-bit indices.", points.size());
        return false;
    }
    std::deque<Point> work(points.begin(), points.end());
    std::vector<Triangle> triangles;
    // Steps since the last ear: a whole turn of the working list without one means no ear is left.
    size_t stepsWithoutEar = 0;
    for (;;) {
        const Point a = work.front();
        work.pop_front();
        const Point b = work.front();
        work.pop_front();
        const Point c = work.front();
        work.pop_front();
        // The last three corners are taken without the turn test, so a three-point input succeeds
        // in either winding.
        if (work.empty()) {
            triangles.push_back({a, b, c});
            break;
        }
        const float corner = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        bool pointInside = false;
        for (const Point& p : work)
            if (strictlyInside(p, a, b, c)) {
                pointInside = true;
                break;
            }
        // Only a negative turn is an ear: (0,0), (0,1), (1,0) gives 0*0 - 1*1 = -1. Collinear
        // corners give 0 and are passed over.
        if (!pointInside && corner < 0) {
            // Drops b and leaves a, c at the front, so the next try starts from the same a.
            work.push_front(c);
            work.push_front(a);
            triangles.push_back({a, b, c});
            stepsWithoutEar = 0;
        } else {
            // Turns the list by one corner: a, b, c, d becomes b, c, d, a.
            work.push_front(c);
            work.push_front(b);
            work.push_back(a);
            if (++stepsWithoutEar > work.size()) {
                QOR_LOG_ERROR("triangulation: no ear left among %zu corners (clockwise or degenerate polygon).",
                              work.size());
                return false;
            }
        }
    }
    vertices = points;
    for (const Triangle& t : triangles) {
        uint16_t found[3] = {0, 0, 0};
        // The search runs on after a match, so among equal points the last index wins.
        for (size_t i = 0; i < vertices.size(); ++i) {
            const Point& v = vertices[i];
            if (v == t.a) found[0] = static_cast<uint16_t>(i);
            else if (v == t.b) found[1] = static_cast<uint16_t>(i);
            else if (v == t.c) found[2] = static_cast<uint16_t>(i);
        }
        indices.insert(indices.end(), found, found + 3);
    }
    return true;
}

bool triangulation2(const std::vector<Point>& points, std::vector<Point>& vertices, std::vector<uint16_t>& indices) {
    vertices.clear();
    indices.clear();
    const std::vector<Point> contour(points.rbegin(), points.rend());
    const int n = static_cast<int>(contour.size());
    if (n < 3) return true;
    float area = 0.f;
    // Twice the signed area: (0,0), (1,0), (1,1) sums to 1, hence 0.5 after halving.
    for (int p = 0, q = n - 1; p < n; q = p++) area += contour[q].x * contour[p].y - contour[p].x * contour[q].y;
    area *= 0.5f;
    std::vector<int> order(n);
    // Walks the contour so that its area counts as positive, which canCut relies on for its sign
    // tests.
    for (int i = 0; i < n; ++i) order[i] = area > 0.f ? i : n - 1 - i;

    auto canCut = [&](int u, int v, int w, int nv) {
        const Point& A = contour[order[u]];
        const Point& B = contour[order[v]];
        const Point& C = contour[order[w]];
        if ((B.x - A.x) * (C.y - A.y) - (B.y - A.y) * (C.x - A.x) < 1e-6f) return false;
        for (int p = 0; p < nv; ++p) {
            if (p == u || p == v || p == w) continue;
            const Point& P = contour[order[p]];
            // Unlike strictlyInside, a point on an edge or equal to a corner also blocks the cut.
            if ((C.x - B.x) * (P.y - B.y) - (C.y - B.y) * (P.x - B.x) >= 0.f &&
                (A.x - C.x) * (P.y - C.y) - (A.y - C.y) * (P.x - C.x) >= 0.f &&
                (B.x - A.x) * (P.y - A.y) - (B.y - A.y) * (P.x - A.x) >= 0.f)
                return false;
        }
        return true;
    };

    std::vector<Point> emitted;
    int nv = n;
    int count = 2 * nv;
    for (int v = nv - 1; nv > 2;) {
        if (count-- <= 0) break;  // not a simple polygon: keep what was found
        int u = v;
        // After a cut at the end of the list, v equals the reduced nv; this wrap brings it back to
        // 0.
        if (u >= nv) u = 0;
        v = u + 1;
        if (v >= nv) v = 0;
        int w = v + 1;
        if (w >= nv) w = 0;
        if (canCut(u, v, w, nv)) {
            emitted.push_back(contour[order[u]]);
            emitted.push_back(contour[order[v]]);
            emitted.push_back(contour[order[w]]);
            order.erase(order.begin() + v);
            --nv;
            count = 2 * nv;
        }
    }
    // A full cut of n corners emits 3 * (n - 2) vertices, so the limit is reached at 21847
    // corners.
    if (emitted.size() > kMaxIndexedPoints) {
        QOR_LOG_ERROR("triangulation2: %zu vertices do not fit 16-bit indices.", emitted.size());
        return false;
    }
    vertices = emitted;
    for (size_t i = 0; i < emitted.size(); ++i) indices.push_back(static_cast<uint16_t>(i));
    return true;
}

}  // namespace QOREngine
