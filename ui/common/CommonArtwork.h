// Our own pictures for the message and welcome dialogs, painted once at run
// time so that no bitmap files have to travel with the program.
#pragma once

#include <QFont>
#include <QPixmap>
#include <QString>

namespace novu {

constexpr int MessagePictureWidth = 283;
constexpr int MessagePictureHeight = 63;
constexpr int WelcomePictureWidth = 177;
constexpr int WelcomePictureHeight = 144;
constexpr int WelcomeBitmapId = 157;

// 133: the information picture, 134: the error picture (any other ID gives
// the error one), drawn as wide as the message dialog needs (at least 283).
QPixmap MessagePicture(int bitmapId, int width = MessagePictureWidth);
QPixmap WelcomePicture();

// The bold dialog font at the pixel height the dialogs were drawn for. Our
// default face is wider than the one the texts were laid out in, so a text
// that would run past maxWidth is narrowed (never lowered) until it fits.
QFont FittedBoldFont(const QFont& base, int pixelHeight, const QString& text, int maxWidth);

} // namespace novu
