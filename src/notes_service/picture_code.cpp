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

// Each digit as strokes in a 10 × 16 box, top left at the origin.
const std::array<std::vector<Stroke>, 10>& Glyphs() {
    static const std::array<std::vector<Stroke>, 10> glyphs = {{
        {{{5, 0}, {9, 3}, {9, 13}, {5, 16}, {1, 13}, {1, 3}, {5, 0}}},
        {{{2, 4}, {5, 0}, {5, 16}}, {{2, 16}, {8, 16}}},
        {{{1, 4}, {3, 1}, {7, 1}, {9, 4}, {8, 8}, {1, 16}, {9, 16}}},
        {{{1, 2}, {5, 0}, {9, 3}, {8, 7}, {4, 8}, {9, 10}, {9, 14}, {5, 16}, {1, 14}}},
        {{{7, 16}, {7, 0}, {1, 11}, {10, 11}}},
        {{{9, 0}, {2, 0}, {1, 7}, {6, 6}, {9, 9}, {9, 13}, {5, 16}, {1, 14}}},
        {{{8, 1}, {4, 0}, {1, 5}, {1, 13}, {5, 16}, {9, 13}, {9, 10}, {5, 7}, {1, 9}}},
        {{{1, 0}, {9, 0}, {4, 16}}},
        {{{5, 8}, {1, 5}, {2, 1}, {5, 0}, {8, 1}, {9, 5}, {5, 8}, {1, 11}, {2, 15}, {5, 16}, {8, 15}, {9, 11}, {5, 8}}},
        {{{9, 7}, {5, 9}, {1, 6}, {1, 3}, {5, 0}, {9, 3}, {9, 11}, {6, 16}, {2, 15}}},
    }};
    return glyphs;
}

constexpr int kWidth = 130;
constexpr int kHeight = 40;
constexpr std::array<const char*, 5> kInks = {"#4fc1ff", "#e5c07b", "#98c379", "#e06c75", "#c678dd"};

// A random number in [low, high).
double Between(double low, double high) { return low + (high - low) * RandomBelow(10000) / 10000.0; }

std::string Number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

const char* AnyInk() { return kInks[RandomBelow(kInks.size())]; }

// One digit, turned, scaled and moved by a random amount around its slot.
std::string DrawDigit(int digit, int slot) {
    const double angle = Between(-0.35, 0.35);
    const double scale = Between(1.45, 1.75);
    const double cx = 16 + slot * 24 + Between(-2, 2);
    const double cy = kHeight / 2.0 + Between(-3, 3);
    const double c = std::cos(angle), s = std::sin(angle);
    std::string d;
    for (const Stroke& stroke : Glyphs()[digit]) {
        char op = 'M';
        for (auto [x, y] : stroke) {
            const double dx = (x - 5 + Between(-0.5, 0.5)) * scale, dy = (y - 8 + Between(-0.5, 0.5)) * scale;
            d += op + Number(cx + dx * c - dy * s) + ' ' + Number(cy + dx * s + dy * c) + ' ';
            op = 'L';
        }
    }
    return "<path d=\"" + d + "\" fill=\"none\" stroke=\"" + AnyInk() + "\" stroke-width=\"" + Number(Between(2, 3)) +
           "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>";
}

// Curves across the picture, so the digits do not stand alone.
std::string DrawNoise() {
    std::string out;
    for (int i = 0; i < 4; ++i) {
        out += "<path d=\"M" + Number(Between(0, 20)) + ' ' + Number(Between(0, kHeight)) + " C" +
               Number(Between(20, 60)) + ' ' + Number(Between(0, kHeight)) + ' ' + Number(Between(60, 100)) + ' ' +
               Number(Between(0, kHeight)) + ' ' + Number(Between(100, kWidth)) + ' ' + Number(Between(0, kHeight)) +
               "\" fill=\"none\" stroke=\"" + AnyInk() + "\" stroke-width=\"1\" opacity=\"0.6\"/>";
    }
    for (int i = 0; i < 30; ++i) {
        out += "<circle cx=\"" + Number(Between(0, kWidth)) + "\" cy=\"" + Number(Between(0, kHeight)) +
               "\" r=\"1\" fill=\"" + AnyInk() + "\"/>";
    }
    return out;
}

}  // namespace

PictureCode MakePictureCode() {
    PictureCode pc;
    std::string strokes;
    for (int slot = 0; slot < kPictureCodeLength; ++slot) {
        const int digit = static_cast<int>(RandomBelow(10));
        pc.code += static_cast<char>('0' + digit);
        strokes += DrawDigit(digit, slot);
    }
    pc.svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(kWidth) + "\" height=\"" +
             std::to_string(kHeight) + "\" viewBox=\"0 0 " + std::to_string(kWidth) + ' ' + std::to_string(kHeight) +
             "\"><rect width=\"100%\" height=\"100%\" fill=\"#1e1e1e\"/>" + DrawNoise() + strokes + "</svg>";
    return pc;
}

}  // namespace penvara::notes
