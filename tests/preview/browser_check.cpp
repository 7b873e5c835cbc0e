// The preview page in a real browser: kestrin-host writes the page of examples/shapes.nc, headless
// Chromium renders it into a PNG and prints its DOM, and this check reads both. In the XY view the
// feed (blue) pixels must lie on the known square and circle, every part of those must be drawn,
// the rapid (orange) pixels must lie on the rapid move between them; the page's bounding-box table
// must show the square's and circle's extent.
//
//   preview-browser-check --host KESTRIN_HOST --chromium CHROMIUM --example FILE [--keep DIR]
//
// The view's mapping from program units to pixels is read from the page (data-scale and
// data-origin of the XY view), so the check follows the layout instead of restating it.
#include <png.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Image {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;
  const unsigned char* At(int x, int y) const {
    return &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)) *
                 4];
  }
};

bool ReadPng(const std::string& file, Image& image) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, file.c_str())) return false;
  png.format = PNG_FORMAT_RGBA;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgba.resize(PNG_IMAGE_SIZE(png));
  bool read = png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr) != 0;
  png_image_free(&png);
  return read;
}

std::string ReadText(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The feed colour and the rapid colour, also where anti-aliasing blends them with the white.
bool IsFeed(const unsigned char* p) {
  return p[2] > p[0] + 40 && p[2] > p[1] + 20;
}
bool IsRapid(const unsigned char* p) {
  return p[0] > p[2] + 60 && p[0] > p[1] + 20;
}

struct Segment {
  double ax, ay, bx, by;
};

double DistanceToSegment(double x, double y, const Segment& s) {
  double dx = s.bx - s.ax, dy = s.by - s.ay;
  double t = ((x - s.ax) * dx + (y - s.ay) * dy) / (dx * dx + dy * dy);
  t = std::fmax(0.0, std::fmin(1.0, t));
  return std::hypot(x - (s.ax + t * dx), y - (s.ay + t * dy));
}

int Run(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// The number in the table cell with this id, as the page shows it.
std::string Cell(const std::string& dom, const std::string& id) {
  std::string key = "id=\"" + id + "\">";
  std::size_t at = dom.find(key);
  if (at == std::string::npos) return "(no cell " + id + ")";
  at += key.size();
  return dom.substr(at, dom.find('<', at) - at);
}

}  // namespace

int main(int argc, char** argv) {
  std::string host, chromium, example, keep;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--host") host = argv[i + 1];
    if (a == "--chromium") chromium = argv[i + 1];
    if (a == "--example") example = argv[i + 1];
    if (a == "--keep") keep = argv[i + 1];
  }
  if (host.empty() || chromium.empty() || example.empty()) {
    std::cerr << "usage: preview-browser-check --host FILE --chromium FILE --example FILE\n";
    return 2;
  }
  char made[] = "/tmp/kestrin-preview-browser.XXXXXX";
  std::string folder = keep.empty() ? (mkdtemp(made) ? made : "") : keep;
  if (folder.empty() || Run("mkdir -p '" + folder + "'") != 0) return 2;
  std::string page = folder + "/shapes.html", shot = folder + "/shapes.png",
              dom = folder + "/shapes.dom.html";
  std::string browser = "'" + chromium +
                        "' --headless=new --no-sandbox --disable-gpu --hide-scrollbars "
                        "--no-first-run --force-device-scale-factor=1 --window-size=1200,780 "
                        "--user-data-dir='" +
                        folder + "/profile' ";
  if (Run("'" + host + "' preview '" + example + "' -o '" + page + "' >/dev/null") != 0 ||
      Run(browser + "--screenshot='" + shot + "' 'file://" + page + "' >/dev/null 2>&1") != 0 ||
      Run(browser + "--dump-dom 'file://" + page + "' >'" + dom + "' 2>/dev/null") != 0) {
    std::cerr << "could not write or render the page (kept in " << folder << ")\n";
    return 1;
  }

  std::vector<std::string> problems;
  std::string html = ReadText(dom);
  // The XY view's mapping: pixel = (ox + s u, oy - s v).
  double s = 0, ox = 0, oy = 0;
  std::size_t view = html.find("data-view=\"XY\"");
  if (view == std::string::npos ||
      std::sscanf(html.c_str() + view,
                  "data-view=\"XY\" data-scale=\"%lf\" data-origin=\"%lf %lf\"", &s, &ox,
                  &oy) != 3) {
    std::cerr << "the page has no XY view with its mapping\n";
    return 1;
  }
  auto px = [&](double u, double v) { return Segment{ox + s * u, oy - s * v, 0, 0}; };

  // The square, the circle (as 360 chords) and the rapid move from the square's corner to the
  // circle's start, in pixels.
  std::vector<Segment> feed;
  const double corners[5][2] = {{0, 0}, {40, 0}, {40, 40}, {0, 40}, {0, 0}};
  for (int i = 0; i < 4; ++i) {
    Segment a = px(corners[i][0], corners[i][1]), b = px(corners[i + 1][0], corners[i + 1][1]);
    feed.push_back({a.ax, a.ay, b.ax, b.ay});
  }
  for (int i = 0; i < 360; ++i) {
    double t0 = i * kPi / 180, t1 = (i + 1) * kPi / 180;
    Segment a = px(70 + 10 * std::cos(t0), 20 + 10 * std::sin(t0));
    Segment b = px(70 + 10 * std::cos(t1), 20 + 10 * std::sin(t1));
    feed.push_back({a.ax, a.ay, b.ax, b.ay});
  }
  Segment rapidFrom = px(0, 0), rapidTo = px(60, 20);
  Segment rapid{rapidFrom.ax, rapidFrom.ay, rapidTo.ax, rapidTo.ay};

  Image image;
  if (!ReadPng(shot, image) || image.width < 740 || image.height < 760) {
    std::cerr << "cannot read the screenshot " << shot << "\n";
    return 1;
  }
  // Within the XY view's frame, every coloured pixel must be on its shape.
  int feedPixels = 0, rapidPixels = 0, strayFeed = 0, strayRapid = 0;
  for (int y = 45; y < 735; ++y)
    for (int x = 21; x < 739; ++x) {
      const unsigned char* p = image.At(x, y);
      double cx = x + 0.5, cy = y + 0.5;
      if (IsFeed(p)) {
        ++feedPixels;
        double nearest = 1e9;
        for (const Segment& segment : feed)
          nearest = std::fmin(nearest, DistanceToSegment(cx, cy, segment));
        if (nearest > 2.5 && ++strayFeed <= 5)
          problems.push_back("a feed pixel off the square and circle at " + std::to_string(x) +
                             "," + std::to_string(y));
      } else if (IsRapid(p)) {
        ++rapidPixels;
        if (DistanceToSegment(cx, cy, rapid) > 2.5 && ++strayRapid <= 5)
          problems.push_back("a rapid pixel off the rapid move at " + std::to_string(x) + "," +
                             std::to_string(y));
      }
    }
  // Every part of the square and the circle is drawn: a feed pixel within 2 pixels of each point
  // sampled along them.
  int missing = 0;
  for (const Segment& segment : feed) {
    for (double t = 0; t < 1.0; t += 0.25) {
      double x = segment.ax + t * (segment.bx - segment.ax);
      double y = segment.ay + t * (segment.by - segment.ay);
      bool found = false;
      for (int dy = -2; dy <= 2 && !found; ++dy)
        for (int dx = -2; dx <= 2 && !found; ++dx) {
          int ix = static_cast<int>(std::floor(x)) + dx, iy = static_cast<int>(std::floor(y)) + dy;
          found = ix >= 0 && iy >= 0 && ix < image.width && iy < image.height &&
                  IsFeed(image.At(ix, iy));
        }
      if (!found && ++missing <= 5)
        problems.push_back("nothing drawn at " + std::to_string(x) + "," + std::to_string(y));
    }
  }
  if (rapidPixels < 20) problems.push_back("the rapid move is not drawn");

  // The table: the feed moves' box is the square and the circle, 0 to 80 by 0 to 40, Z -1 to 5.
  const char* cells[][2] = {{"feed-min-X", "0.000"},  {"feed-max-X", "80.000"},
                            {"feed-min-Y", "0.000"},  {"feed-max-Y", "40.000"},
                            {"feed-min-Z", "-1.000"}, {"feed-max-Z", "5.000"},
                            {"all-max-Z", "5.000"}};
  for (const auto& [id, expected] : cells)
    if (Cell(html, id) != expected)
      problems.push_back(std::string("table cell ") + id + " shows " + Cell(html, id) +
                         ", expected " + expected);

  std::cout << "XY view: scale " << s << " px per unit; " << feedPixels << " feed pixels, "
            << rapidPixels << " rapid pixels; screenshot " << shot << "\n";
  for (const std::string& problem : problems) std::cout << "FAIL " << problem << "\n";
  if (problems.empty()) {
    std::cout << "ok: the square, the circle and the rapid move are where they belong, the table "
                 "shows the bounding box\n";
    if (keep.empty()) Run("rm -rf '" + folder + "'");
  }
  return problems.empty() ? 0 : 1;
}
