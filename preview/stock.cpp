// The simulated stock: the feed moves kept as they come, cut into a grid at the end. Each cut is
// exact over the cells that it covers (the lowest point of the tool's end swept along a straight
// piece), arcs are cut as chords within a quarter of a cell, so a pocket's floor is as flat as its
// moves and its walls step only where the tool's own passes do.
#include "stock.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Halvo::Preview {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadiansPerDegree = kPi / 180.0;
// A rotary cylinder has at least this many rows around, however thin it is.
constexpr int kFewestRows = 16;
// The most chords of one arc, and the most pieces of one straight piece around a cylinder (each
// at most half a turn, so a move of more than 512 turns is cut in part): bounds a move's work.
constexpr int kMostPieces = 4096;
constexpr int kMostPlaces = 1024;
static_assert(sizeof(StockBuilder::Kept) == 56, "what is kept of a feed move stays small");

struct Vec {
  double x, y, z;
};

Vec Sub(Vec a, Vec b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double Dot(Vec a, Vec b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec Cross(Vec a, Vec b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A place on a kept move's path: the linear axes (from the builder's origin) and A in degrees.
struct Place {
  Vec p;
  double a;
};

// The place at the fraction t (0 to 1) of a kept move, as Move::At makes it on the linear axes.
Place PlaceAt(const StockBuilder::Kept& k, double t) {
  Place at;
  at.a = k.turnStart + (k.turnEnd - k.turnStart) * t;
  double p[3];
  for (int i = 0; i < 3; ++i) p[i] = k.start[i] + (static_cast<double>(k.end[i]) - k.start[i]) * t;
  if (k.arc && t < 1.0) {
    PlaneAxes axes = AxesOf(static_cast<Plane>(k.plane));
    double from = std::atan2(k.start[axes.second] - static_cast<double>(k.centre[1]),
                             k.start[axes.first] - static_cast<double>(k.centre[0]));
    double angle = from + k.sweep * t;
    double radius = k.startRadius + (static_cast<double>(k.endRadius) - k.startRadius) * t;
    p[axes.first] = k.centre[0] + radius * std::cos(angle);
    p[axes.second] = k.centre[1] + radius * std::sin(angle);
  }
  at.p = {p[0], p[1], p[2]};
  return at;
}

// How many chords keep an arc within the tolerance of its path.
int ChordsOf(const StockBuilder::Kept& k, double tolerance) {
  if (!k.arc) return 1;
  double radius = std::max(k.startRadius, k.endRadius);
  double sweep = std::fabs(static_cast<double>(k.sweep));
  double step = tolerance < radius ? 2.0 * std::acos(1.0 - tolerance / radius) : kPi / 2;
  double pieces = step > 0.0 ? std::ceil(sweep / step) : kMostPieces;
  return static_cast<int>(std::clamp(pieces, 1.0, static_cast<double>(kMostPieces)));
}

// Calls f(from, to) for each straight piece of a kept move, arcs as chords within the tolerance.
template <class F>
void ForEachPiece(const StockBuilder::Kept& k, double tolerance, F&& f) {
  int pieces = ChordsOf(k, tolerance);
  Place from = PlaceAt(k, 0.0);
  for (int i = 1; i <= pieces; ++i) {
    Place to = PlaceAt(k, static_cast<double>(i) / pieces);
    f(from, to);
    from = to;
  }
}

// Calls f(place) for the start, the end, and where an arc crosses its plane's axes' directions:
// the points that bound its path.
template <class F>
void ForEachExtreme(const StockBuilder::Kept& k, F&& f) {
  f(PlaceAt(k, 0.0));
  f(PlaceAt(k, 1.0));
  if (!k.arc || k.sweep == 0.0f) return;
  PlaneAxes axes = AxesOf(static_cast<Plane>(k.plane));
  double from = std::atan2(k.start[axes.second] - static_cast<double>(k.centre[1]),
                           k.start[axes.first] - static_cast<double>(k.centre[0]));
  for (int quarter = -8; quarter <= 8; ++quarter) {
    double t = (quarter * kPi / 2 - from) / k.sweep;
    if (t > 0.0 && t < 1.0) f(PlaceAt(k, t));
  }
}

// std::floor and std::ceil without the library call, for the stock's inner loops: below 2^30 in
// magnitude a double truncates exactly to an int, and the integer next to it is exact, so the
// value (and the sign of a zero) is the library's; NaN, infinities and larger values go to the
// library. On the 32-bit x87 unit a double may be held wider than its type until it is stored,
// as the library call would have stored it; the store through a volatile does that here too.
double AsStored(double x) {
#if defined(__i386__) && !defined(__SSE2_MATH__)
  volatile double stored = x;
  return stored;
#else
  return x;
#endif
}
double Floor(double x) {
  x = AsStored(x);
  if (!(std::fabs(x) < 1073741824.0)) return std::floor(x);
  const double t = static_cast<int>(x);
  return t == x ? x : x < 0.0 ? t - 1.0 : t;
}
double Ceil(double x) {
  x = AsStored(x);
  if (!(std::fabs(x) < 1073741824.0)) return std::ceil(x);
  const double t = static_cast<int>(x);
  return t == x ? x : x > 0.0 ? t + 1.0 : std::copysign(t, x);
}

// A cell index from a position in cells, clamped to [0, count - 1] before it becomes an int (so
// that no value out of range is converted).
int CellOf(double cells, int count) {
  if (!(cells > 0.0)) return 0;
  return cells >= count - 1 ? count - 1 : static_cast<int>(cells);
}

// The lowest point of a tool's end swept along a straight piece, over the cells of a grid of
// heights: a top view's, or an unrolled cylinder's, whose rows go around and wrap.
class SweptCutter {
 public:
  // A piece is given from the grid's corner, in lengths along the columns (u) and the rows (v);
  // cellV is a row's height in those lengths (that of a column for a top view).
  SweptCutter(Stock& stock, double radius, bool ball, bool wrap)
      : stock_(stock), r_(radius), ball_(ball), wrap_(wrap) {}

  void Cut(const Vec& a, const Vec& b, double cellV) {
    const double cellU = stock_.cell;
    // The rows whose centres lie within the tool's reach of the piece; around a cylinder at most
    // one turn of them, each once.
    double low = (std::min(a.y, b.y) - r_) / cellV - 0.5;
    double high = (std::max(a.y, b.y) + r_) / cellV - 0.5;
    if (!wrap_ && (high < 0.0 || low > stock_.rows - 1)) return;
    double first = std::ceil(low), last = std::floor(high);
    if (wrap_) {
      if (!(last - first < stock_.rows)) last = first + stock_.rows - 1;
    } else {
      first = std::max(first, 0.0);
      last = std::min(last, stock_.rows - 1.0);
    }
    if (!(first <= last)) return;
    // For a piece shorter than a thousandth of a cell across the grid, the tool only goes up or
    // down.
    const double du = b.x - a.x, dv = b.y - a.y;
    const bool plunge = du * du + dv * dv <= 1e-6 * std::min(cellU, cellV) * std::min(cellU, cellV);
    const int rows = static_cast<int>(last - first) + 1;
    // Around a cylinder the row of each place is its unwrapped index modulo the rows; while the
    // indices stay far below 2^40 the quotient is exact, so after the first row the next one is
    // one more, back to 0 past the last.
    const bool counted = wrap_ && std::fabs(first) + stock_.rows < 1099511627776.0;
    int countedRow = 0;
    for (int i = 0; i < rows; ++i) {
      double unwrapped = first + i;
      double vc = (unwrapped + 0.5) * cellV;
      int row;
      if (counted && i > 0) {
        row = countedRow + 1 == stock_.rows ? 0 : countedRow + 1;
      } else {
        row = wrap_
                  ? static_cast<int>(unwrapped - std::floor(unwrapped / stock_.rows) * stock_.rows)
                  : static_cast<int>(unwrapped);
        row = std::clamp(row, 0, stock_.rows - 1);
      }
      countedRow = row;
      // The part of the piece within the tool's reach of the row, and its extent along it.
      double t0 = 0.0, t1 = 1.0;
      if (std::fabs(dv) > 0.0) {
        double ta = (vc - r_ - a.y) / dv, tb = (vc + r_ - a.y) / dv;
        t0 = std::max(0.0, std::min(ta, tb));
        t1 = std::min(1.0, std::max(ta, tb));
        if (t0 > t1) continue;
      } else if (std::fabs(vc - a.y) > r_) {
        continue;
      }
      double ua = a.x + du * t0, ub = a.x + du * t1;
      double left = (std::min(ua, ub) - r_) / cellU - 0.5;
      double right = (std::max(ua, ub) + r_) / cellU - 0.5;
      if (right < 0.0 || left > stock_.cols - 1) continue;
      int col0 = CellOf(Ceil(left), stock_.cols), col1 = CellOf(right, stock_.cols);
      float* heights = &stock_.heights[static_cast<std::size_t>(row) * stock_.cols];
      for (int col = col0; col <= col1; ++col) {
        double uc = (col + 0.5) * cellU;
        double z;
        bool under = plunge  ? Plunge(a, b, uc, vc, z)
                     : ball_ ? Ball(a, b, uc, vc, z)
                             : Flat(a, b, uc, vc, z);
        if (under && z < heights[col]) {
          heights[col] = static_cast<float>(z);
          cut_ = true;
        }
      }
    }
  }

  // Whether any cell was cut.
  bool AnyCut() const { return cut_; }

 private:
  // The cell tests below run for each cell a piece reaches: they take the piece's ends by
  // reference, so that no end is copied per cell (instrumented builds copied them through the
  // checked memcpy).
  // The tool going straight up or down at a: its end at the lower of the two.
  bool Plunge(const Vec& a, const Vec& b, double xc, double yc, double& z) const {
    double d2 = (a.x - xc) * (a.x - xc) + (a.y - yc) * (a.y - yc);
    if (d2 > r_ * r_) return false;
    z = std::min(a.z, b.z) + (ball_ ? r_ - std::sqrt(r_ * r_ - d2) : 0.0);
    return true;
  }

  // A flat end: a disc at the tip's Z. The part of the piece where the cell's centre lies under
  // the disc is one interval of t; Z is linear in t, so the lowest is at one of its ends.
  bool Flat(const Vec& a, const Vec& b, double xc, double yc, double& z) const {
    // |o + t d|^2 <= r^2, its discriminant in the form that keeps far points exact.
    double dx = b.x - a.x, dy = b.y - a.y, ox = a.x - xc, oy = a.y - yc;
    double qa = dx * dx + dy * dy, qb = dx * ox + dy * oy, cross = dx * oy - dy * ox;
    double disc = qa * r_ * r_ - cross * cross;
    if (disc < 0.0) return false;
    double root = std::sqrt(disc);
    double t0 = std::max(0.0, (-qb - root) / qa), t1 = std::min(1.0, (-qb + root) / qa);
    if (t0 > t1) return false;
    z = a.z + (b.z - a.z) * (b.z > a.z ? t0 : t1);
    return true;
  }

  // A ball end: the ball's centre r above the tip, swept along the piece, is a capsule; the
  // lowest point over the cell is where a vertical line through the cell's centre first meets
  // it from below.
  bool Ball(const Vec& a, const Vec& b, double xc, double yc, double& z) const {
    const double r = r_;
    Vec pa{a.x, a.y, a.z + r}, pb{b.x, b.y, b.z + r};
    Vec ro{xc, yc, std::min(a.z, b.z) - r};
    Vec ba = Sub(pb, pa), oa = Sub(ro, pa);
    double baba = Dot(ba, ba), bard = ba.z, baoa = Dot(ba, oa);
    // For the point t above ro, baba times its squared distance from the body's axis, less
    // baba r^2, is qa t^2 + 2 qb t + qc: terms from cross products, which keep far points exact.
    Vec cr = Cross(oa, ba);
    double qa = ba.x * ba.x + ba.y * ba.y, qb = Cross(ba, cr).z;
    double qc = Dot(cr, cr) - r * r * baba;
    double h = qb * qb - qa * qc;
    if (h < 0.0) return false;
    double t = (-qb - std::sqrt(h)) / qa;
    double along = baoa + t * bard;
    if (!(along > 0.0 && along < baba)) {
      // Beyond the body: one of the end spheres.
      Vec oc = along <= 0.0 ? oa : Sub(ro, pb);
      double sb = oc.z, sc = Dot(oc, oc) - r * r, sh = sb * sb - sc;
      if (sh < 0.0) return false;
      t = -sb - std::sqrt(sh);
    }
    z = ro.z + t;
    return true;
  }

  Stock& stock_;
  double r_;
  bool ball_, wrap_;
  bool cut_ = false;
};

float Lowest(const std::vector<float>& heights) {
  return heights.empty() ? 0.0f : *std::min_element(heights.begin(), heights.end());
}

}  // namespace

void StockBuilder::Moved(const Move& move) {
  if (move.turned) {
    for (const Point* turn : {&move.turnStart, &move.turnEnd}) {
      if ((*turn)[0] != 0.0) turnsA_ = true;
      if ((*turn)[1] != 0.0 || (*turn)[2] != 0.0) turnsOther_ = true;
    }
  }
  if (move.Rapid()) return;
  const Point& start = move.turned ? move.linearStart : move.start;
  const Point& end = move.turned ? move.linearEnd : move.end;
  if (kept_.empty()) origin_ = start;
  Kept k{};
  for (int a = 0; a < 3; ++a) {
    k.start[a] = static_cast<float>(start[a] - origin_[a]);
    k.end[a] = static_cast<float>(end[a] - origin_[a]);
  }
  k.arc = move.IsArc();
  k.plane = static_cast<uint8_t>(move.plane);
  if (k.arc) {
    PlaneAxes axes = AxesOf(move.plane);
    k.centre[0] = static_cast<float>(move.centre[axes.first] - origin_[axes.first]);
    k.centre[1] = static_cast<float>(move.centre[axes.second] - origin_[axes.second]);
    k.sweep = static_cast<float>(move.sweep);
    k.startRadius = static_cast<float>(move.startRadius);
    k.endRadius = static_cast<float>(move.endRadius);
  }
  k.turnStart = static_cast<float>(move.turnStart[0]);
  k.turnEnd = static_cast<float>(move.turnEnd[0]);
  kept_.push_back(k);
}

namespace {

// The cuts of a milling program into a heightmap of the top view.
void CutTop(const std::vector<StockBuilder::Kept>& kept, const Point& origin, double radius,
            bool ball, Stock& stock) {
  // The top: Z 0 when a cut goes below it, else where the highest cut starts.
  double lowest = std::numeric_limits<double>::infinity();
  double highestStart = -lowest;
  for (const StockBuilder::Kept& k : kept) {
    lowest = std::min({lowest, k.start[2] + origin[2], k.end[2] + origin[2]});
    highestStart = std::max(highestStart, k.start[2] + origin[2]);
  }
  const double top = lowest < 0.0 ? 0.0 : highestStart;
  const double topHere = top - origin[2];  // in the kept frame
  // The box of the cuts that go below the top (a helix's Z is linear: its ends bound it).
  double minX = std::numeric_limits<double>::infinity(), maxX = -minX, minY = minX, maxY = -minX;
  bool any = false;
  for (const StockBuilder::Kept& k : kept) {
    if (!(std::min(k.start[2], k.end[2]) < topHere)) continue;
    any = true;
    ForEachExtreme(k, [&](const Place& at) {
      minX = std::min(minX, at.p.x), maxX = std::max(maxX, at.p.x);
      minY = std::min(minY, at.p.y), maxY = std::max(maxY, at.p.y);
    });
  }
  if (!any) return;
  // Around the cuts a band of uncut stock, a tool's radius and a twentieth of the cuts' extent
  // wide, so that the part's edge is seen.
  const double margin = radius + 0.05 * std::max(maxX - minX, maxY - minY);
  const double spanX = maxX - minX + 2 * margin, spanY = maxY - minY + 2 * margin;
  const double cell =
      std::max(std::max(spanX, spanY) / kMostStockCells, 2 * radius / kMostToolCells);
  if (!(cell > 0.0) || !std::isfinite(cell)) return;
  stock.cols = std::clamp(static_cast<int>(std::ceil(spanX / cell - 1e-9)), 1, kMostStockCells);
  stock.rows = std::clamp(static_cast<int>(std::ceil(spanY / cell - 1e-9)), 1, kMostStockCells);
  stock.cell = cell;
  stock.x0 = minX - margin + origin[0];
  stock.y0 = minY - margin + origin[1];
  stock.top = top;
  stock.heights.assign(static_cast<std::size_t>(stock.rows) * stock.cols,
                       static_cast<float>(topHere));
  // A tool narrower than a cell still cuts the cells whose centres its tip passes near.
  SweptCutter cutter(stock, std::max(radius, 0.71 * cell), ball, false);
  const Vec corner{minX - margin, minY - margin, 0.0};
  const double tolerance = cell / 4;
  for (const StockBuilder::Kept& k : kept) {
    if (!(std::min(k.start[2], k.end[2]) < topHere)) continue;
    ForEachPiece(k, tolerance, [&](const Place& from, const Place& to) {
      if (std::min(from.p.z, to.p.z) < topHere)
        cutter.Cut(Sub(from.p, corner), Sub(to.p, corner), cell);
    });
  }
  // Back from the kept frame. A cut only lowers a cell, so no height lies above the top; a float
  // far from the origin could round above it on the way back (a program's first cut starting at
  // Z 2e8 moved the uncut band to Z 4), so the top bounds it.
  const float topHeight = static_cast<float>(top);
  for (float& h : stock.heights) h = std::min(static_cast<float>(h + origin[2]), topHeight);
  stock.shape = Stock::Shape::kTop;
}

// The cuts of a program that turns the part about X into an unrolled cylinder.
void CutCylinder(const std::vector<StockBuilder::Kept>& kept, const Point& origin, double radius,
                 bool ball, Stock& stock) {
  auto radiusAt = [&](const Vec& p) { return std::hypot(p.y + origin[1], p.z + origin[2]); };
  double outer = 0.0;
  double minX = std::numeric_limits<double>::infinity(), maxX = -minX;
  for (const StockBuilder::Kept& k : kept) {
    bool plunge = !k.arc && k.start[0] == k.end[0] && k.turnStart == k.turnEnd;
    ForEachExtreme(
        k, [&](const Place& at) { minX = std::min(minX, at.p.x), maxX = std::max(maxX, at.p.x); });
    Place start = PlaceAt(k, 0.0), end = PlaceAt(k, 1.0);
    outer = std::max(outer, radiusAt(end.p));
    if (!plunge) outer = std::max(outer, radiusAt(start.p));
  }
  if (!(outer > 0.0)) return;
  const double spanX = maxX - minX + 2 * radius, around = 2 * kPi * outer;
  const double cell =
      std::max(std::max(spanX, around) / kMostStockCells, 2 * radius / kMostToolCells);
  if (!(cell > 0.0) || !std::isfinite(cell)) return;
  stock.cols = std::clamp(static_cast<int>(std::ceil(spanX / cell - 1e-9)), 1, kMostStockCells);
  stock.rows =
      std::clamp(static_cast<int>(std::ceil(around / cell - 1e-9)), kFewestRows, kMostStockCells);
  stock.cell = cell;
  stock.x0 = minX - radius + origin[0];
  stock.y0 = 0.0;
  stock.top = outer;
  stock.heights.assign(static_cast<std::size_t>(stock.rows) * stock.cols,
                       static_cast<float>(outer));
  const double rowAngle = 2 * kPi / stock.rows;
  const double gridX = minX - radius;
  // Each piece unrolled: X along the columns, the angle on the part times the tip's mean radius
  // along the rows, the radius as the height; the tool's end as if the surface were flat under
  // it. Pieces are split where the angle or the radius would bend them within a row or a cell.
  SweptCutter cutter(stock, std::max(radius, 0.71 * cell), ball, true);
  const double tolerance = cell / 4;
  for (const StockBuilder::Kept& k : kept) {
    ForEachPiece(k, tolerance, [&](const Place& from, const Place& to) {
      Vec a{from.p.x, from.p.y + origin[1], from.p.z + origin[2]};
      Vec b{to.p.x, to.p.y + origin[1], to.p.z + origin[2]};
      double swing = std::remainder(std::atan2(b.z, b.y) - std::atan2(a.z, a.y), 2 * kPi);
      double turn = (to.a - from.a) * kRadiansPerDegree;
      double linear = std::hypot(b.y - a.y, b.z - a.z);
      // A turn of A alone keeps the angle linear and the radius still: one piece, of at most
      // half a turn; a move of Y or Z, in steps of a row's angle and of a cell. (Pairwise, as the
      // list form scans: the first largest, a NaN kept where it leads, and no list on the stack.)
      double pieces = std::max(
          std::max(std::max(linear > 0.0 ? std::fabs(swing) / rowAngle : 0.0, linear / cell),
                   std::fabs(swing + turn) / kPi),
          1.0);
      int n = static_cast<int>(std::min(Ceil(pieces), static_cast<double>(kMostPlaces)));
      auto placeAt = [&](double t, double& u, double& angle, double& rho) {
        double y = a.y + (b.y - a.y) * t, z = a.z + (b.z - a.z) * t;
        u = a.x + (b.x - a.x) * t - gridX;
        rho = std::hypot(y, z);
        angle = std::atan2(z, y) + (from.a + (to.a - from.a) * t) * kRadiansPerDegree;
      };
      double u0, angle0, rho0;
      placeAt(0.0, u0, angle0, rho0);
      for (int i = 1; i <= n; ++i) {
        double u1, angle1, rho1;
        placeAt(static_cast<double>(i) / n, u1, angle1, rho1);
        // The angle unwrapped from the last place: the turn's own share plus the shortest swing.
        double step =
            (to.a - from.a) * kRadiansPerDegree / n +
            std::remainder(angle1 - angle0 - (to.a - from.a) * kRadiansPerDegree / n, 2 * kPi);
        double mean = std::max((rho0 + rho1) / 2, cell);
        double start = angle0 - Floor(angle0 / (2 * kPi)) * 2 * kPi;
        if (std::min(rho0, rho1) < outer)
          cutter.Cut({u0, start * mean, rho0}, {u1, (start + step) * mean, rho1}, rowAngle * mean);
        u0 = u1, angle0 = angle1, rho0 = rho1;
      }
    });
  }
  bool cut = cutter.AnyCut();
  if (!cut) return;
  stock.shape = Stock::Shape::kCylinder;
}

// The cuts of a lathe program into the radius left along Z: its tool cuts with its tip.
void CutLathe(const std::vector<StockBuilder::Kept>& kept, const Point& origin, double margin,
              Stock& stock) {
  double outer = 0.0;
  double minZ = std::numeric_limits<double>::infinity(), maxZ = -minZ;
  for (const StockBuilder::Kept& k : kept)
    ForEachExtreme(k, [&](const Place& at) {
      outer = std::max(outer, std::fabs(at.p.x + origin[0]));
      minZ = std::min(minZ, at.p.z), maxZ = std::max(maxZ, at.p.z);
    });
  if (!(outer > 0.0)) return;
  const double span = maxZ - minZ + 2 * margin;
  const double cell = span / kMostLatheCells;
  if (!(cell > 0.0) || !std::isfinite(cell)) return;
  stock.cols = kMostLatheCells;
  stock.rows = 1;
  stock.cell = cell;
  stock.x0 = minZ - margin + origin[2];
  stock.top = outer;
  stock.heights.assign(static_cast<std::size_t>(stock.cols), static_cast<float>(outer));
  const double gridZ = minZ - margin;
  bool cut = false;
  const double tolerance = cell / 4;
  for (const StockBuilder::Kept& k : kept) {
    ForEachPiece(k, tolerance, [&](const Place& from, const Place& to) {
      double za = (from.p.z - gridZ) / cell, zb = (to.p.z - gridZ) / cell;
      double xa = from.p.x + origin[0], xb = to.p.x + origin[0];
      if (!(std::min(std::fabs(xa), std::fabs(xb)) < outer) && xa * xb > 0.0) return;
      int c0 = CellOf(std::min(za, zb), stock.cols), c1 = CellOf(std::max(za, zb), stock.cols);
      for (int c = c0; c <= c1; ++c) {
        // The part of the piece within the cell, and the least |X| over it.
        double t0 = 0.0, t1 = 1.0;
        if (zb != za) {
          double ta = (c - za) / (zb - za), tb = (c + 1 - za) / (zb - za);
          t0 = std::max(0.0, std::min(ta, tb));
          t1 = std::min(1.0, std::max(ta, tb));
          if (t0 > t1) continue;
        }
        double x0 = xa + (xb - xa) * t0, x1 = xa + (xb - xa) * t1;
        double least = x0 * x1 <= 0.0 ? 0.0 : std::min(std::fabs(x0), std::fabs(x1));
        if (least < stock.heights[static_cast<std::size_t>(c)]) {
          stock.heights[static_cast<std::size_t>(c)] = static_cast<float>(least);
          cut = true;
        }
      }
    });
  }
  if (!cut) return;
  stock.shape = Stock::Shape::kLathe;
}

}  // namespace

Stock StockBuilder::Finish(const Summary& summary) {
  Stock stock;
  stock.tool = tool_;
  if (!(stock.tool.diameter > 0.0))
    stock.tool.diameter = summary.inch ? kDefaultToolDiameter / 25.4 : kDefaultToolDiameter;
  const double radius = stock.tool.diameter / 2;
  if (kept_.empty() || turnsOther_) return stock;
  if (turnsA_)
    CutCylinder(kept_, origin_, radius, stock.tool.ball, stock);
  else if (summary.lathe)
    CutLathe(kept_, origin_, radius, stock);
  else
    CutTop(kept_, origin_, radius, stock.tool.ball, stock);
  if (stock.shape == Stock::Shape::kNone) {
    Stock none;
    none.tool = stock.tool;
    return none;
  }
  stock.bottom = Lowest(stock.heights);
  return stock;
}

}  // namespace Halvo::Preview
