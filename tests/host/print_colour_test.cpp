// Tone and colour end to end: pages of grey and colour patches printed
// through the keyword interface in every print mode with both stand-in
// libraries, decoded by the printer model and seen through the printer's ink
// model. A grey ramp must print a monotone, neutral tone; colours inside the
// printer's gamut must print as themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "preview/print_preview.h"
#include "preview/standin_head.h"
#include "standin/ink_model.h"
#include "tests/support/libprt_job.h"
#include "tests/support/standin_control.h"

namespace {

namespace im = standin::ink_model;
using Rgb = std::array<double, 3>;

// CIE L*a*b* of a linear sRGB reflectance (D65 white).
struct Lab {
  double l, a, b;
};

Lab lab_of_linear(const Rgb& rgb) {
  const double x = 0.4124 * rgb[0] + 0.3576 * rgb[1] + 0.1805 * rgb[2];
  const double y = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
  const double z = 0.0193 * rgb[0] + 0.1192 * rgb[1] + 0.9505 * rgb[2];
  auto f = [](double t) {
    return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
  };
  const double fx = f(x / 0.9505), fy = f(y), fz = f(z / 1.0890);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

Lab lab_of_pixel(int r, int g, int b) {
  return lab_of_linear({im::srgb_to_linear(r / 255.0), im::srgb_to_linear(g / 255.0),
                        im::srgb_to_linear(b / 255.0)});
}

// CIEDE2000 colour difference.
double ciede2000(const Lab& p, const Lab& q) {
  constexpr double kPi = 3.14159265358979323846;
  auto deg = [](double r) { return r * 180 / kPi; };
  auto rad = [](double d) { return d * kPi / 180; };
  const double c1 = std::hypot(p.a, p.b), c2 = std::hypot(q.a, q.b);
  const double cm = (c1 + c2) / 2;
  const double g = 0.5 * (1 - std::sqrt(std::pow(cm, 7) / (std::pow(cm, 7) + std::pow(25.0, 7))));
  const double a1 = (1 + g) * p.a, a2 = (1 + g) * q.a;
  const double cp1 = std::hypot(a1, p.b), cp2 = std::hypot(a2, q.b);
  auto hue = [&](double b, double a) {
    if (a == 0 && b == 0) return 0.0;
    const double h = deg(std::atan2(b, a));
    return h < 0 ? h + 360 : h;
  };
  const double h1 = hue(p.b, a1), h2 = hue(q.b, a2);
  const double dl = q.l - p.l, dc = cp2 - cp1;
  double dh = 0;
  if (cp1 * cp2 != 0) {
    dh = h2 - h1;
    if (dh > 180) dh -= 360;
    if (dh < -180) dh += 360;
  }
  const double dhh = 2 * std::sqrt(cp1 * cp2) * std::sin(rad(dh / 2));
  const double lm = (p.l + q.l) / 2, cpm = (cp1 + cp2) / 2;
  double hm = h1 + h2;
  if (cp1 * cp2 != 0) {
    if (std::fabs(h1 - h2) > 180) hm += h1 + h2 < 360 ? 360 : -360;
    hm /= 2;
  }
  const double t = 1 - 0.17 * std::cos(rad(hm - 30)) + 0.24 * std::cos(rad(2 * hm)) +
                   0.32 * std::cos(rad(3 * hm + 6)) - 0.20 * std::cos(rad(4 * hm - 63));
  const double dtheta = 30 * std::exp(-std::pow((hm - 275) / 25, 2));
  const double rc = 2 * std::sqrt(std::pow(cpm, 7) / (std::pow(cpm, 7) + std::pow(25.0, 7)));
  const double sl = 1 + 0.015 * std::pow(lm - 50, 2) / std::sqrt(20 + std::pow(lm - 50, 2));
  const double sc = 1 + 0.045 * cpm, sh = 1 + 0.015 * cpm * t;
  const double rt = -std::sin(rad(2 * dtheta)) * rc;
  return std::sqrt(std::pow(dl / sl, 2) + std::pow(dc / sc, 2) + std::pow(dhh / sh, 2) +
                   rt * (dc / sc) * (dhh / sh));
}

// One print mode as a job asks for it.
struct Mode {
  const char* media;
  const char* quality;
  int input_dpi;
  int x_dpi, y_dpi, bits;
  bool plain_paper;  // takes little ink: strong colours lie outside its gamut
};

constexpr Mode kDraft720x360 = {"PLAIN", "FINE720", 360, 720, 360, 2, true};
constexpr Mode kFine720 = {"VQN", "SFINE720", 360, 720, 720, 2, false};
constexpr Mode kPhoto1440 = {"KVPHOTO", "PHOTO1440", 720, 1440, 720, 2, false};
constexpr Mode kPhoto2880 = {"KVPHOTO", "PHOTO2880", 720, 2880, 1440, 1, false};
constexpr Mode kSuper2880 = {"VQN", "SPHOTO2880", 720, 2880, 2880, 1, false};

struct JobCase {
  const char* name;
  Mode mode;
  const char* ink_set;        // CMYK: libkv418tR1.so; DEFAULT: libkv418tR2.so (CMYKcmDY)
  const char* color;          // COLOR or MONO
  const char* weave = "OFF";  // ON: the interleaved weave of the four-ink library
};

int inks_of(const JobCase& c) {
  if (std::strcmp(c.color, "MONO") == 0) return 1;
  return std::strcmp(c.ink_set, "CMYK") == 0 ? 4 : 7;
}

// Patches are squares of kPatchPixels input pixels; kMargin pixels at each
// edge are left out of the measurement.
constexpr int kPatchPixels = 24;
constexpr int kMargin = 4;

using Pixel = std::array<int, 3>;

// The grey ramp: nine levels from black to white.
const std::vector<Pixel> kGreyRamp = {{0, 0, 0},       {32, 32, 32},    {64, 64, 64},
                                      {96, 96, 96},    {128, 128, 128}, {160, 160, 160},
                                      {192, 192, 192}, {224, 224, 224}, {255, 255, 255}};

// The colour chart, every patch inside the gamut of the photo media: cyan,
// magenta, yellow, red, green and blue of moderate saturation, two skin
// tones, two dark and two light tones. Red, green and blue need two inks at
// nearly full coverage (red: magenta 1.1 and yellow 1.0 under the ink
// model), more than plain paper's limit of 1.2 inks in all.
struct Patch {
  const char* name;
  Pixel rgb;
  bool on_plain_paper;
};
const std::vector<Patch> kChart = {
    {"cyan", {60, 160, 200}, true},        {"magenta", {200, 70, 150}, true},
    {"yellow", {230, 210, 60}, true},      {"red", {190, 60, 50}, false},
    {"green", {70, 150, 80}, false},       {"blue", {60, 70, 150}, false},
    {"light skin", {225, 180, 150}, true}, {"dark skin", {190, 140, 110}, true},
    {"dark brown", {60, 40, 30}, true},    {"dark blue", {40, 50, 70}, true},
    {"cream", {240, 230, 210}, true},      {"pale blue", {210, 230, 240}, true},
};

// A page of two rows of patches: the grey ramp on the first, the chart on
// the second (monochrome pages print the ramp alone).
struct PageLayout {
  std::vector<std::vector<Pixel>> rows;
  int columns() const {
    size_t n = 0;
    for (const auto& r : rows) n = std::max(n, r.size());
    return static_cast<int>(n);
  }
};

PageLayout layout_of(const JobCase& c) {
  PageLayout page;
  page.rows.push_back(kGreyRamp);
  if (inks_of(c) > 1) {
    std::vector<Pixel> chart;
    for (const Patch& p : kChart) chart.push_back(p.rgb);
    page.rows.push_back(chart);
  }
  return page;
}

kvtest::JobKeywords keywords_of(const JobCase& c, const PageLayout& page) {
  kvtest::JobKeywords k;
  k.color = c.color;
  k.resolution = c.mode.input_dpi == 360 ? "360" : "720";
  k.media = c.mode.media;
  k.quality = c.mode.quality;
  k.ink_set = c.ink_set;
  k.weave = c.weave;
  k.paper_width = k.page_width = kPatchPixels * page.columns();
  k.paper_length = k.page_length = kPatchPixels * static_cast<int>(page.rows.size());
  return k;
}

// The four-ink library prints through the interleaved weave whenever weave
// is on, and every print-mode row but plain paper's switches weave on.
bool interleaved(const JobCase& c) {
  return std::strcmp(c.ink_set, "CMYK") == 0 && std::strcmp(c.mode.media, "PLAIN") != 0;
}

kvpreview::PreviewJob preview_job_of(const JobCase& c, const PageLayout& page) {
  kvpreview::PreviewJob j;
  j.x_dpi = c.mode.x_dpi;
  j.y_dpi = c.mode.y_dpi;
  j.bits_per_dot = c.mode.bits;
  j.inks = inks_of(c);
  if (interleaved(c)) {
    const kvpreview::HeadDescription head =
        kvpreview::StandInHead(j.inks, j.bits_per_dot, j.x_dpi, j.y_dpi, true);
    j.nozzle_pitch = head.nozzle_pitch;
    j.top_offset = head.top_offset;
    j.vertical_offsets = head.vertical_offsets;
  }
  j.page_width = kPatchPixels * page.columns() * c.mode.x_dpi / c.mode.input_dpi;
  j.page_length =
      kPatchPixels * static_cast<int>(page.rows.size()) * c.mode.y_dpi / c.mode.input_dpi;
  return j;
}

// Prints the page and measures every patch: rows of Lab values under the
// ink model.
std::vector<std::vector<Lab>> print_and_measure(const JobCase& c, const PageLayout& page) {
  const bool mono = inks_of(c) == 1;
  const int width = kPatchPixels * page.columns();
  kvtest::PagePlan plan;
  plan.color_matching = "PHOTO";
  plan.band_lines = 16;
  plan.source = [&page, mono, width](int line, uint8_t* px) {
    const std::vector<Pixel>& row = page.rows[line / kPatchPixels];
    for (int x = 0; x < width; ++x) {
      const size_t p = static_cast<size_t>(x / kPatchPixels);
      const Pixel v = p < row.size() ? row[p] : Pixel{255, 255, 255};
      if (mono) {
        px[x] = static_cast<uint8_t>(v[0]);
      } else {
        for (int k = 0; k < 3; ++k) px[3 * x + k] = static_cast<uint8_t>(v[k]);
      }
    }
  };
  const kvtest::JobRecord r = kvtest::RunJob(keywords_of(c, page), {plan});
  std::vector<std::vector<Lab>> out;
  EXPECT_EQ(r.init, kLibprtOk);
  EXPECT_EQ(r.page_results, std::vector<int>(3, kLibprtOk));
  EXPECT_EQ(r.end, kLibprtOk);
  kvtest::Bytes all = r.start;
  for (const kvtest::Bytes& p : r.pages) all.insert(all.end(), p.begin(), p.end());
  all.insert(all.end(), r.end_bytes.begin(), r.end_bytes.end());
  const kvpreview::PreviewJob job = preview_job_of(c, page);
  const kvpreview::Preview preview = kvpreview::RenderJobPreview(all.data(), all.size(), job, 90);
  EXPECT_TRUE(preview.ok) << preview.error;
  if (!preview.ok || preview.planes.size() != 1) {
    ADD_FAILURE() << "expected one printed page";
    return out;
  }
  const int sx = c.mode.x_dpi / c.mode.input_dpi, sy = c.mode.y_dpi / c.mode.input_dpi;
  for (size_t row = 0; row < page.rows.size(); ++row) {
    std::vector<Lab> labs;
    const int y0 = (static_cast<int>(row) * kPatchPixels + kMargin) * sy;
    const int y1 = (static_cast<int>(row + 1) * kPatchPixels - kMargin) * sy;
    for (size_t p = 0; p < page.rows[row].size(); ++p) {
      const int x0 = (static_cast<int>(p) * kPatchPixels + kMargin) * sx;
      const int x1 = (static_cast<int>(p + 1) * kPatchPixels - kMargin) * sx;
      labs.push_back(
          lab_of_linear(kvpreview::PatchReflectance(preview.planes[0], job, x0, y0, x1, y1)));
    }
    out.push_back(labs);
  }
  return out;
}

// Bounds. Grey: every level within kGreyChroma of neutral, and every level
// the inks reach (lighter than the black patch) within kGreyDeltaE of its
// input. Chart: mean
// CIEDE2000 at most kChartMeanDeltaE, no patch above kChartMaxDeltaE.
constexpr double kGreyDeltaE = 2.5;
constexpr double kGreyChroma = 2.0;
constexpr double kChartMeanDeltaE = 2.0;
constexpr double kChartMaxDeltaE = 5.0;

const JobCase kJobs[] = {
    {"R1 720x360", kDraft720x360, "CMYK", "COLOR"},
    {"R1 720x720", kFine720, "CMYK", "COLOR"},
    {"R1 1440x720", kPhoto1440, "CMYK", "COLOR"},
    {"R1 2880x1440", kPhoto2880, "CMYK", "COLOR"},
    {"R1 2880x2880", kSuper2880, "CMYK", "COLOR"},
    {"R2 720x360", kDraft720x360, "DEFAULT", "COLOR"},
    {"R2 720x720", kFine720, "DEFAULT", "COLOR"},
    {"R2 1440x720", kPhoto1440, "DEFAULT", "COLOR"},
    {"R2 2880x1440", kPhoto2880, "DEFAULT", "COLOR"},
    {"R2 2880x2880", kSuper2880, "DEFAULT", "COLOR"},
    {"R1 mono 720x360", kDraft720x360, "CMYK", "MONO"},
    {"R1 mono 720x720", kFine720, "CMYK", "MONO"},
    {"R2 mono 1440x720", kPhoto1440, "DEFAULT", "MONO"},
    {"R1 mono 2880x1440", kPhoto2880, "CMYK", "MONO"},
    {"R2 mono 2880x2880", kSuper2880, "DEFAULT", "MONO"},
    {"R1 1440x720 weave on", kPhoto1440, "CMYK", "COLOR", "ON"},
    {"R1 2880x1440 weave on", kPhoto2880, "CMYK", "COLOR", "ON"},
    {"R2 720x720 weave on", kFine720, "DEFAULT", "COLOR", "ON"},
    {"R2 2880x2880 weave on", kSuper2880, "DEFAULT", "COLOR", "ON"},
    {"R1 mono 720x720 weave on", kFine720, "CMYK", "MONO", "ON"},
};

void PrintTo(const JobCase& c, std::ostream* os) { *os << c.name; }

class PrintColour : public kvtest::WithBothStandIns<JobCase> {};

TEST_P(PrintColour, GreyRampPrintsMonotoneAndNeutralChartPrintsAsItself) {
  const JobCase& c = GetParam();
  const PageLayout page = layout_of(c);
  const std::vector<std::vector<Lab>> rows = print_and_measure(c, page);
  ASSERT_EQ(rows.size(), page.rows.size());

  const std::vector<Lab>& ramp = rows[0];
  double worst_grey = 0, worst_chroma = 0;
  for (size_t i = 0; i < ramp.size(); ++i) {
    SCOPED_TRACE("grey " + std::to_string(kGreyRamp[i][0]));
    if (i > 0) {
      EXPECT_GT(ramp[i].l, ramp[i - 1].l) << "lightness rises with the input";
    }
    const double chroma = std::hypot(ramp[i].a, ramp[i].b);
    EXPECT_LE(chroma, kGreyChroma) << "a* " << ramp[i].a << " b* " << ramp[i].b;
    worst_chroma = std::max(worst_chroma, chroma);
    // Tones darker than the inks' darkest (the black patch) lie outside the
    // printer's gamut: only their order is checked.
    const Lab want = lab_of_pixel(kGreyRamp[i][0], kGreyRamp[i][1], kGreyRamp[i][2]);
    if (i == 0 || want.l <= ramp[0].l) continue;
    const double de = ciede2000(want, ramp[i]);
    EXPECT_LE(de, kGreyDeltaE) << "L* " << ramp[i].l;
    worst_grey = std::max(worst_grey, de);
  }
  RecordProperty("grey_max_delta_e", std::to_string(worst_grey));
  RecordProperty("grey_max_chroma", std::to_string(worst_chroma));
  if (rows.size() < 2) return;

  const std::vector<Lab>& chart = rows[1];
  double sum = 0, worst = 0;
  int count = 0;
  for (size_t i = 0; i < kChart.size(); ++i) {
    if (c.mode.plain_paper && !kChart[i].on_plain_paper) continue;
    const Pixel& v = kChart[i].rgb;
    const double de = ciede2000(lab_of_pixel(v[0], v[1], v[2]), chart[i]);
    EXPECT_LE(de, kChartMaxDeltaE) << kChart[i].name;
    sum += de;
    worst = std::max(worst, de);
    ++count;
  }
  const double mean = sum / count;
  EXPECT_LE(mean, kChartMeanDeltaE);
  RecordProperty("chart_mean_delta_e", std::to_string(mean));
  RecordProperty("chart_max_delta_e", std::to_string(worst));
}

INSTANTIATE_TEST_SUITE_P(Jobs, PrintColour, testing::ValuesIn(kJobs),
                         [](const testing::TestParamInfo<JobCase>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

TEST(ColourDifference, MatchesPublishedCiede2000Pairs) {
  struct Case {
    const char* name;
    Lab p, q;
    double delta_e;
  };
  // Pairs 1, 7, 17 and 25 of the CIEDE2000 test data of Sharma, Wu and Dalal.
  const Case cases[] = {
      {"blue pair", {50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
      {"near neutral", {50, 0, 0}, {50, -1, 2}, 2.3669},
      {"large difference", {50, 2.5, 0}, {73, 25, -18}, 27.1492},
      {"green pair", {60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
  };
  for (const Case& c : cases) EXPECT_NEAR(ciede2000(c.p, c.q), c.delta_e, 1e-4) << c.name;
}

TEST(ColourDifference, LabOfPaperWhiteAndSrgbPrimaries) {
  const Lab white = lab_of_pixel(255, 255, 255);
  EXPECT_NEAR(white.l, 100, 0.01);
  EXPECT_NEAR(white.a, 0, 0.01);
  EXPECT_NEAR(white.b, 0, 0.01);
  // sRGB red: L* 53.24, a* 80.09, b* 67.20.
  const Lab red = lab_of_pixel(255, 0, 0);
  EXPECT_NEAR(red.l, 53.24, 0.05);
  EXPECT_NEAR(red.a, 80.09, 0.1);
  EXPECT_NEAR(red.b, 67.20, 0.1);
}

}  // namespace
