#pragma once
// Picture codes for the login: a few random digits drawn as distorted strokes in an SVG picture. The
// digits are drawn as paths, never as text, each in one of a few shapes, bent by a wave, among decoy
// strokes as thick as theirs and in shuffled order, so the markup does not give the code away.
#include <string>

namespace penvara::notes {

inline constexpr int kPictureCodeLength = 5;

struct PictureCode {
    std::string code;  // the digits to type
    std::string svg;   // the picture
};

PictureCode MakePictureCode();

}  // namespace penvara::notes
