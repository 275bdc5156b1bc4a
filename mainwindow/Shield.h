#pragma once
// The elevation shield for the window menu's item that needs administrator rights.

#include <QImage>

namespace tavrin {

// A 16×16 shield: the theme's icon when there is one, else one drawn here; then the
// premultiplication pass. Null when none can be made.
QImage GetShieldBitmap();

// For each pixel with alpha A: blue, green and red := A × value ÷ 255, rounded down; alpha stays.
// `image` is 32-bit ARGB with straight alpha; it comes back as premultiplied ARGB
// (Format_ARGB32_Premultiplied), so that painters read each value once as what it is.
void PremultiplyPass(QImage& image);

} // namespace tavrin
