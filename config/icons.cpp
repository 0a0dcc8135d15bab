/*
 * Draws the two 32 x 32 RGBA icons in code. Each shape is a predicate on a point. paint() asks
 * coverage() how many of a pixel's 4 x 4 sample points satisfy it, then blends the colour over the
 * pixel's current value using that share as alpha. Shapes painted later therefore lie on top of
 * earlier ones, and every image starts fully transparent from blank().
 */
#include <algorithm>
#include <cmath>
#include <functional>

#include "config/app_context.hpp"

namespace kelvodrim::config {

namespace {

constexpr int kSize = 32;
constexpr int kSamples = 4;  // per axis, for soft edges

struct Point {
    double x, y;
};

// Distance from p to the segment a–b. t is p's projection onto the line, clamped to [0, 1], so a
// point past either end is measured to that end point.
double segment_distance(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double t =
        std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// The share of a pixel's samples for which `inside` holds.
double coverage(int px, int py, const std::function<bool(Point)>& inside) {
    int hits = 0;
    for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
            // Sample centres sit at 1/8, 3/8, 5/8 and 7/8 of the pixel on each axis; 6 hits out of
            // 16 give a coverage of 0.375.
            const Point p{px + (sx + 0.5) / kSamples, py + (sy + 0.5) / kSamples};
            if (inside(p)) ++hits;
        }
    }
    return static_cast<double>(hits) / (kSamples * kSamples);
}

struct Rgb {
    double r, g, b;
};

// Paints `colour` over the image where `inside` holds, with anti-aliased edges.
void paint(shell::Image& image, Rgb colour, const std::function<bool(Point)>& inside) {
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const double a = coverage(x, y, inside);
            // A pixel no sample touches keeps its exact bytes, including a fully transparent one.
            if (a == 0.0) continue;
            auto* px = &image.rgba[static_cast<std::size_t>((y * image.width + x) * 4)];
            const double below = px[3] / 255.0;
            // Source-over blending. Over a transparent pixel (below 0), out equals a and mix
            // returns the new colour unchanged. Over an opaque pixel (below 1), out is 1 and mix
            // is top*a + bottom*(1-a).
            const double out = a + below * (1.0 - a);
            const Rgb under{px[0] / 255.0, px[1] / 255.0, px[2] / 255.0};
            const auto mix = [&](double top, double bottom) {
                return (top * a + bottom * below * (1.0 - a)) / out;
            };
            px[0] = static_cast<unsigned char>(std::lround(mix(colour.r, under.r) * 255));
            px[1] = static_cast<unsigned char>(std::lround(mix(colour.g, under.g) * 255));
            px[2] = static_cast<unsigned char>(std::lround(mix(colour.b, under.b) * 255));
            px[3] = static_cast<unsigned char>(std::lround(out * 255));
        }
    }
}

shell::Image blank() {
    return {kSize, kSize, std::vector<unsigned char>(kSize * kSize * 4, 0)};
}

constexpr Rgb kWhite{1, 1, 1};
constexpr Point kCentre{16, 16};

}  // namespace

shell::Image tray_picture() {
    auto image = blank();
    constexpr double half_stroke = 1.3;
    // A ring of radius 12.5 around the centre, plus one hand up to (16, 7.5) and one right to (23,
    // 16), all 2.6 pixels wide; everything else stays transparent.
    paint(image, kWhite, [](Point p) {
        const double ring = std::abs(std::hypot(p.x - kCentre.x, p.y - kCentre.y) - 12.5);
        return ring <= half_stroke || segment_distance(p, kCentre, {16, 7.5}) <= half_stroke ||
               segment_distance(p, kCentre, {23, 16}) <= half_stroke;
    });
    return image;
}

shell::Image window_icon() {
    auto image = blank();
    // Order matters: the opaque dark square first, then the indigo disc of radius 14.5, then the
    // three white strokes over both.
    paint(image, {0.07, 0.07, 0.09}, [](Point) { return true; });
    paint(image, {0.31, 0.27, 0.90},
          [](Point p) { return std::hypot(p.x - kCentre.x, p.y - kCentre.y) <= 14.5; });
    constexpr double half_stroke = 1.6;
    paint(image, kWhite, [](Point p) {
        return segment_distance(p, {12, 9}, {12, 23}) <= half_stroke ||
               segment_distance(p, {12.5, 17}, {20.5, 9}) <= half_stroke ||
               segment_distance(p, {15, 14.5}, {21, 23}) <= half_stroke;
    });
    return image;
}

}  // namespace kelvodrim::config
