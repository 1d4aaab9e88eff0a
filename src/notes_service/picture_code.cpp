#include "notes_service/picture_code.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "notes_service/secrets.hpp"

namespace penvara::notes {
namespace {

using Point = std::pair<double, double>;
using Stroke = std::vector<Point>;

// Each digit as strokes in a 10 × 16 box, top left at the origin, in one or two shapes.
const std::array<std::vector<std::vector<Stroke>>, 10>& Glyphs() {
    static const std::array<std::vector<std::vector<Stroke>>, 10> glyphs = {{
        {{{{5, 0}, {9, 3}, {9, 13}, {5, 16}, {1, 13}, {1, 3}, {5, 0}}},
         {{{5, 0}, {8, 2}, {9, 8}, {8, 14}, {5, 16}, {2, 14}, {1, 8}, {2, 2}, {5, 0}}}},
        {{{{2, 4}, {5, 0}, {5, 16}}, {{2, 16}, {8, 16}}}, {{{4, 2}, {6, 0}, {6, 16}}}},
        {{{{1, 4}, {3, 1}, {7, 1}, {9, 4}, {8, 8}, {1, 16}, {9, 16}}},
         {{{1, 3}, {5, 0}, {9, 3}, {9, 6}, {1, 15}, {5, 14}, {9, 16}}}},
        {{{{1, 2}, {5, 0}, {9, 3}, {8, 7}, {4, 8}, {9, 10}, {9, 14}, {5, 16}, {1, 14}}},
         {{{1, 0}, {9, 0}, {4, 7}, {8, 9}, {9, 13}, {5, 16}, {1, 14}}}},
        {{{{7, 16}, {7, 0}, {1, 11}, {10, 11}}}, {{{2, 0}, {1, 10}, {9, 10}}, {{7, 4}, {7, 16}}}},
        {{{{9, 0}, {2, 0}, {1, 7}, {6, 6}, {9, 9}, {9, 13}, {5, 16}, {1, 14}}},
         {{{8, 0}, {2, 1}, {2, 7}, {7, 7}, {9, 11}, {7, 15}, {1, 15}}}},
        {{{{8, 1}, {4, 0}, {1, 5}, {1, 13}, {5, 16}, {9, 13}, {9, 10}, {5, 7}, {1, 9}}},
         {{{7, 0}, {2, 8}, {1, 13}, {5, 16}, {9, 13}, {8, 9}, {4, 8}, {2, 10}}}},
        {{{{1, 0}, {9, 0}, {4, 16}}}, {{{1, 1}, {9, 0}, {5, 16}}, {{3, 8}, {9, 8}}}},
        {{{{5, 8},
           {1, 5},
           {2, 1},
           {5, 0},
           {8, 1},
           {9, 5},
           {5, 8},
           {1, 11},
           {2, 15},
           {5, 16},
           {8, 15},
           {9, 11},
           {5, 8}}},
         {{{5, 7}, {2, 4}, {5, 0}, {8, 4}, {5, 7}}, {{5, 7}, {1, 12}, {5, 16}, {9, 12}, {5, 7}}}},
        {{{{9, 7}, {5, 9}, {1, 6}, {1, 3}, {5, 0}, {9, 3}, {9, 11}, {6, 16}, {2, 15}}},
         {{{9, 4}, {5, 8}, {1, 5}, {5, 0}, {9, 4}, {8, 16}}}},
    }};
    return glyphs;
}

constexpr int kWidth = 150;
constexpr int kHeight = 48;
constexpr std::array<const char*, 5> kInks = {"#4fc1ff", "#e5c07b", "#98c379", "#e06c75", "#c678dd"};

// A random number in [low, high).
double Between(double low, double high) { return low + (high - low) * RandomBelow(10000) / 10000.0; }

std::string Number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

const char* AnyInk() { return kInks[RandomBelow(kInks.size())]; }

// A gentle wave across the whole picture that bends every line, digits and decoys alike, so that
// no stroke is straight and no digit keeps its drawn shape.
struct Warp {
    double ax = Between(1.5, 3), fx = Between(0.05, 0.09), px = Between(0, 6.28);
    double ay = Between(2, 4), fy = Between(0.04, 0.08), py = Between(0, 6.28);
    Point operator()(Point p) const {
        return {p.first + ax * std::sin(p.second * fy + py), p.second + ay * std::sin(p.first * fx + px)};
    }
};

// A line through the points, cut into short pieces that the warp bends, and shaken a little.
std::string PathThrough(const Stroke& points, const Warp& warp, const char* ink, double width) {
    constexpr int kPieces = 4;
    auto at = [&warp](Point p) {
        p = warp({p.first + Between(-0.4, 0.4), p.second + Between(-0.4, 0.4)});
        return Number(p.first) + ' ' + Number(p.second);
    };
    std::string d = "M" + at(points[0]);
    for (size_t i = 1; i < points.size(); ++i) {
        const auto [x0, y0] = points[i - 1];
        const auto [x1, y1] = points[i];
        for (int k = 1; k <= kPieces; ++k) {
            const double t = static_cast<double>(k) / kPieces;
            d += " L" + at({x0 + (x1 - x0) * t, y0 + (y1 - y0) * t});
        }
    }
    return "<path d=\"" + d + "\" fill=\"none\" stroke=\"" + ink + "\" stroke-width=\"" + Number(width) +
           "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>";
}

// One digit, in one of its shapes, slanted, turned, scaled and moved by a random amount around its
// slot; each stroke is a path of its own.
std::vector<std::string> DrawDigit(int digit, int slot, const Warp& warp) {
    const auto& shapes = Glyphs()[digit];
    const auto& shape = shapes[RandomBelow(static_cast<unsigned>(shapes.size()))];
    const double angle = Between(-0.35, 0.35), shear = Between(-0.3, 0.3);
    const double sx = Between(1.4, 1.8), sy = Between(1.5, 1.9);
    const double cx = 18 + slot * 28 + Between(-3, 3);
    const double cy = kHeight / 2.0 + Between(-4, 4);
    const double c = std::cos(angle), s = std::sin(angle);
    const char* ink = AnyInk();
    const double width = Between(2.2, 3.2);
    std::vector<std::string> paths;
    for (const Stroke& stroke : shape) {
        Stroke placed;
        for (auto [x, y] : stroke) {
            const double gx = x - 5 + Between(-0.5, 0.5), gy = y - 8 + Between(-0.5, 0.5);
            const double dx = (gx + shear * gy) * sx, dy = gy * sy;
            placed.push_back({cx + dx * c - dy * s, cy + dx * s + dy * c});
        }
        paths.push_back(PathThrough(placed, warp, ink, width));
    }
    return paths;
}

// Lines across the picture as thick as the digits' strokes, short strokes like pieces of digits, and
// dots, so that a stroke's width or color does not tell a digit from noise.
std::vector<std::string> DrawNoise(const Warp& warp) {
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
        Stroke line;
        for (int k = 0; k <= 5; ++k) line.push_back({k * kWidth / 5.0, Between(6, kHeight - 6)});
        paths.push_back(PathThrough(line, warp, AnyInk(), i == 0 ? Between(1.8, 2.4) : Between(1, 1.6)));
    }
    for (int i = 0; i < 5; ++i) {
        const double x = Between(4, kWidth - 4), y = Between(4, kHeight - 4);
        const Stroke piece = {{x, y}, {x + Between(-7, 7), y + Between(-7, 7)}};
        paths.push_back(PathThrough(piece, warp, AnyInk(), Between(1.2, 2.4)));
    }
    for (int i = 0; i < 40; ++i) {
        paths.push_back("<circle cx=\"" + Number(Between(0, kWidth)) + "\" cy=\"" + Number(Between(0, kHeight)) +
                        "\" r=\"" + Number(Between(0.6, 1.6)) + "\" fill=\"" + AnyInk() + "\"/>");
    }
    return paths;
}

}  // namespace

PictureCode MakePictureCode() {
    PictureCode pc;
    const Warp warp;
    std::vector<std::string> paths = DrawNoise(warp);
    for (int slot = 0; slot < kPictureCodeLength; ++slot) {
        const int digit = static_cast<int>(RandomBelow(10));
        pc.code += static_cast<char>('0' + digit);
        for (std::string& p : DrawDigit(digit, slot, warp)) paths.push_back(std::move(p));
    }
    // In no telling order: the markup's order would otherwise give away which paths are digits, and
    // in which order they are read.
    for (size_t i = paths.size(); i > 1; --i) std::swap(paths[i - 1], paths[RandomBelow(static_cast<unsigned>(i))]);
    std::string drawing;
    for (const std::string& p : paths) drawing += p;
    pc.svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(kWidth) + "\" height=\"" +
             std::to_string(kHeight) + "\" viewBox=\"0 0 " + std::to_string(kWidth) + ' ' + std::to_string(kHeight) +
             "\"><rect width=\"100%\" height=\"100%\" fill=\"#1e1e1e\"/>" + drawing + "</svg>";
    return pc;
}

}  // namespace penvara::notes
