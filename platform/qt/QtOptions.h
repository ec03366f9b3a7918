// What the Qt backend is given at construction. The program takes the
// defaults; the benchmarks and tests measure the other ways of presenting.
#pragma once

// How a window presents a frame. Auto is the program's own choice, frame by
// frame. Bounds: Qt repaints the changes' bounds and the paint copies the
// changed tiles into the backing store, which Qt puts to the server whole;
// Rects: Qt repaints and puts the changed rectangles one by one. Points,
// Rectangles and Images draw the listed pixels through the X server
// (PolyPoint or PolyFillRectangle by colour, or PutImage of the changed
// rectangles) wherever Auto could; frames it could not draw so go as Auto's
// do.
enum class TQtPresentMethod { Auto, Bounds, Rects, Points, Rectangles, Images };

struct TQtOptions {
    TQtPresentMethod Present = TQtPresentMethod::Auto;
};
