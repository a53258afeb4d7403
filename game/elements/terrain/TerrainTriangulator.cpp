/*
 * Turns an outline and its holes into a flat list of triangle corners. Contours are kept as given,
 * the outline first, until Triangulate inserts their edges as constraints into one triangulation.
 * That triangulation covers the convex hull of the points, so the marking functions then flood it
 * from the outside inwards, counting the constraints crossed. Faces with an odd count are the
 * solid ones and are written out.
 */
#include "game/elements/terrain/TerrainTriangulator.h"

// The only translation unit that includes the geometry library (it is kept out of the folder's batches).
#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>

#include <cmath>
#include <list>
#include <utility>

namespace {

// The count of constraints crossed on the way in from outside: 0 is outside, 1 inside the outline,
// 2 inside a hole in it. The start value -1 means not reached yet; as -1 % 2 is -1 in C++, such a
// face does not count as inside.
struct FaceNesting {
    int level = -1;
    bool inside() const { return level % 2 == 1; }
};

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using VertexBase = CGAL::Triangulation_vertex_base_2<Kernel>;
using FaceInfoBase = CGAL::Triangulation_face_base_with_info_2<FaceNesting, Kernel>;
using FaceBase = CGAL::Constrained_triangulation_face_base_2<Kernel, FaceInfoBase>;
using DataStructure = CGAL::Triangulation_data_structure_2<VertexBase, FaceBase>;
// Exact predicates with intersection: crossing constraints are split instead of refused.
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<Kernel, DataStructure, CGAL::Exact_predicates_tag>;

// Floods the faces reachable from start without crossing a constraint with the nesting level; the faces across a
// constraint are queued for the next level.
void markNesting(Cdt& cdt, Cdt::Face_handle start, int level, std::list<Cdt::Edge>& border) {
    if (start->info().level != -1) {
        return;
    }
    std::list<Cdt::Face_handle> queue{start};
    while (!queue.empty()) {
        Cdt::Face_handle face = queue.front();
        queue.pop_front();
        // Several neighbours may queue the same face before it gets its level, so it is checked
        // again here.
        if (face->info().level != -1) {
            continue;
        }
        face->info().level = level;
        for (int i = 0; i < 3; ++i) {
            Cdt::Edge edge(face, i);
            Cdt::Face_handle neighbour = face->neighbor(i);
            if (neighbour->info().level == -1) {
                if (cdt.is_constrained(edge)) {
                    // The edge is stored from this side, whose level is already set;
                    // markAllNesting reads it to number the face beyond.
                    border.push_back(edge);
                } else {
                    queue.push_back(neighbour);
                }
            }
        }
    }
}

void markAllNesting(Cdt& cdt) {
    std::list<Cdt::Edge> border;
    // Starting at the infinite face also gives level 0 to the hollows between a concave outline
    // and the convex hull, as no constraint separates them from outside.
    markNesting(cdt, cdt.infinite_face(), 0, border);
    while (!border.empty()) {
        Cdt::Edge edge = border.front();
        border.pop_front();
        Cdt::Face_handle next = edge.first->neighbor(edge.second);
        // Another border edge may have led to this face already; the level it got then stands.
        if (next->info().level == -1) {
            markNesting(cdt, next, edge.first->info().level + 1, border);
        }
    }
}

bool usableContour(const std::vector<terrain::TriPoint>& contour) {
    if (contour.size() < 3) {
        return false;
    }
    for (const terrain::TriPoint& p : contour) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            return false;
        }
    }
    return true;
}

} // namespace

namespace terrain {

SweepContext::SweepContext(std::vector<TriPoint> outline) {
    contours_.push_back(std::move(outline));
}

void SweepContext::AddHole(std::vector<TriPoint> hole) {
    contours_.push_back(std::move(hole));
}

void SweepContext::Triangulate(std::vector<TriPoint>& out) const {
    // Without a usable outline the holes would become the outermost contours and be filled, so
    // nothing is written at all.
    if (!usableContour(contours_.front())) {
        return;
    }
    Cdt cdt;
    for (const std::vector<TriPoint>& contour : contours_) {
        if (!usableContour(contour)) {
            continue;
        }
        for (size_t i = 0; i < contour.size(); ++i) {
            const TriPoint& a = contour[i];
            const TriPoint& b = contour[(i + 1) % contour.size()];
            // A repeated point would give an edge of no length; it is skipped and the contour
            // still closes through the next one.
            if (a.x != b.x || a.y != b.y) {
                cdt.insert_constraint(Kernel::Point_2(a.x, a.y), Kernel::Point_2(b.x, b.y));
            }
        }
    }
    // Below dimension 2 the points all lie on one line, or there are none, and there are no
    // triangles to mark.
    if (cdt.dimension() < 2) {
        return;
    }
    markAllNesting(cdt);
    for (Cdt::Finite_faces_iterator face = cdt.finite_faces_begin(); face != cdt.finite_faces_end(); ++face) {
        if (!face->info().inside()) {
            continue;
        }
        for (int i = 0; i < 3; ++i) {
            const Kernel::Point_2& p = face->vertex(i)->point();
            out.push_back(TriPoint{CGAL::to_double(p.x()), CGAL::to_double(p.y())});
        }
    }
}

} // namespace terrain
