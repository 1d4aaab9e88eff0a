#pragma once
// Picture codes for the login: a few random digits drawn as distorted strokes in an SVG picture. The
// digits are drawn as paths, never as text, so the markup does not give the code away.
#include <string>

namespace penvara::notes {

inline constexpr int kPictureCodeLength = 5;

struct PictureCode {
    std::string code;  // the digits to type
    std::string svg;   // the picture
};

PictureCode MakePictureCode();

}  // namespace penvara::notes
