// Draws Starquill's pictures: the starfield behind every screen, the four falling ships and the
// program's icon. Everything is computed on the CPU from shapes given as signed distance
// functions, with our own random generator and a fixed seed, so that a run gives the same
// pictures every time and needs no display. Run it inside assets/.

#include "platform/sfml_compat.hpp"

#include <SFML/Graphics/Image.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double pi = 3.14159265358979323846;

// ---------------------------------------------------------------------------------------------
// Small maths

struct Vec2 {
    double x = 0.0;
    double y = 0.0;
};

Vec2 operator+(Vec2 a, Vec2 b)
{
    return {a.x + b.x, a.y + b.y};
}
Vec2 operator-(Vec2 a, Vec2 b)
{
    return {a.x - b.x, a.y - b.y};
}
Vec2 operator*(Vec2 a, double s)
{
    return {a.x * s, a.y * s};
}
double dot(Vec2 a, Vec2 b)
{
    return a.x * b.x + a.y * b.y;
}
double length(Vec2 a)
{
    return std::sqrt(dot(a, a));
}
// With y pointing down, a positive angle turns +x towards +y, which looks clockwise on the
// picture: {1, 0} turned by pi / 2 becomes {0, 1}.
Vec2 rotated(Vec2 a, double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return {a.x * c - a.y * s, a.x * s + a.y * c};
}

struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

double dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// A zero vector would divide by zero. The lights and surface normals passed in have a z above 0,
// so their length cannot vanish.
Vec3 normalized(Vec3 a)
{
    const double l = std::sqrt(dot(a, a));
    return {a.x / l, a.y / l, a.z / l};
}

double clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}
// Eases from 0 at edge0 to 1 at edge1, flat at both ends, and stays at 0 or 1 beyond them. The
// edges must differ. For example, smoothstep(30, 80, 55) has t = 0.5 and gives 0.5.
double smoothstep(double edge0, double edge1, double v)
{
    const double t = clamp01((v - edge0) / (edge1 - edge0));
    return t * t * (3.0 - 2.0 * t);
}
double mixValue(double a, double b, double t)
{
    return a + (b - a) * t;
}

// Channels may rise above 1 while light is being added up; they are cut back only when toByte
// makes the final bytes.
struct Col {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
};

Col operator+(Col a, Col b)
{
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
Col operator*(Col a, double s)
{
    return {a.r * s, a.g * s, a.b * s};
}
Col mix(Col a, Col b, double t)
{
    return a * (1.0 - t) + b * t;
}
const Col white{1.0, 1.0, 1.0};

// Our own generator rather than <random>'s distributions, whose results differ between standard
// libraries: regenerating the committed pictures elsewhere must not reshuffle the sky.
struct Rng {
    std::uint64_t state;

    // This is SplitMix64: the state only steps by a fixed odd constant, and the shifts and
    // multiplications scramble a copy of it. The same seed therefore gives the same sequence, and
    // one more or one fewer draw shifts all later values.
    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53, so the result
    // can be 0 but never 1.
    double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }
};

// Value noise on an integer lattice, hashed rather than tabulated so it needs no set-up.
double latticeValue(int ix, int iy, std::uint32_t seed)
{
    // The sum is done in unsigned arithmetic, which wraps around by definition; negative lattice
    // coordinates are converted the same way and need no special case.
    std::uint32_t h = static_cast<std::uint32_t>(ix) * 374761393u +
        static_cast<std::uint32_t>(iy) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // The low 24 bits become a value from 0 to 1, both ends included.
    return static_cast<double>(h & 0xFFFFFFu) / static_cast<double>(0xFFFFFFu);
}

double valueNoise(Vec2 p, std::uint32_t seed)
{
    // floor, not a plain cast, finds the cell: -0.3 belongs to cell -1 with a remainder of 0.7,
    // while a cast would give cell 0 and fold the pattern over at the axis.
    const double fx = std::floor(p.x);
    const double fy = std::floor(p.y);
    const int ix = static_cast<int>(fx);
    const int iy = static_cast<int>(fy);
    const double tx = p.x - fx;
    const double ty = p.y - fy;
    // This fade curve has zero slope and zero curvature at 0 and 1, so neighbouring cells join
    // without visible creases. The result is a weighted average of the four corners and so stays
    // within 0 to 1.
    const double sx = tx * tx * tx * (tx * (tx * 6.0 - 15.0) + 10.0);
    const double sy = ty * ty * ty * (ty * (ty * 6.0 - 15.0) + 10.0);
    const double a = latticeValue(ix, iy, seed);
    const double b = latticeValue(ix + 1, iy, seed);
    const double c = latticeValue(ix, iy + 1, seed);
    const double d = latticeValue(ix + 1, iy + 1, seed);
    return mixValue(mixValue(a, b, sx), mixValue(c, d, sx), sy);
}

// Sums layers of noise, each about twice as fine and half as strong as the one before. It needs at
// least one octave, or the final division is 0 / 0.
double fbm(Vec2 p, std::uint32_t seed, int octaves = 6)
{
    double sum = 0.0;
    double amplitude = 0.5;
    double norm = 0.0;
    for (int i = 0; i < octaves; ++i) {
        // Each octave has its own seed, so the layers do not repeat one another's lattice values.
        sum += amplitude * valueNoise(p, seed + static_cast<std::uint32_t>(i) * 101u);
        norm += amplitude;
        // Each octave is turned a little so the lattice does not show as a grid.
        p = rotated(p, 0.5) * 2.03 + Vec2{17.1, 9.7};
        amplitude *= 0.5;
    }
    // Dividing by the total weight keeps the range at 0 to 1 for any number of octaves; two
    // octaves weigh 0.5 + 0.25 = 0.75. The thresholds in skyColour count on that range.
    return sum / norm;
}

// ---------------------------------------------------------------------------------------------
// The canvas: premultiplied colour, drawn at `ss` samples per pixel on each axis and averaged
// down when saved, which gives the edges their anti-aliasing.

struct Pixel {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    double a = 0.0;
};

struct Canvas {
    int width = 0;  // in final pixels
    int height = 0; // in final pixels
    int ss = 1;     // samples per pixel along each axis
    // Row by row, width * ss samples to a row and height * ss rows.
    std::vector<Pixel> samples;
};

Canvas makeCanvas(int width, int height, int ss)
{
    Canvas canvas{width, height, ss, {}};
    // New samples are transparent black, and what no drawing touches stays transparent in the
    // picture. A 200 x 200 canvas at ss 4 holds 800 x 800 samples.
    canvas.samples.resize(static_cast<std::size_t>(width * ss) * static_cast<std::size_t>(height * ss));
    return canvas;
}

// Does not check its indices; forSamples clips to the canvas before it calls this.
Pixel& sampleAt(Canvas& canvas, int sx, int sy)
{
    return canvas.samples[static_cast<std::size_t>(sy) * static_cast<std::size_t>(canvas.width * canvas.ss) +
                          static_cast<std::size_t>(sx)];
}

// The stored colour is already multiplied by its alpha: half-covering an empty sample with white
// leaves 0.5 in all four fields. Blending over an opaque sample keeps it opaque.
void blendOver(Pixel& dst, Col c, double alpha)
{
    alpha = clamp01(alpha);
    dst.r = c.r * alpha + dst.r * (1.0 - alpha);
    dst.g = c.g * alpha + dst.g * (1.0 - alpha);
    dst.b = c.b * alpha + dst.b * (1.0 - alpha);
    dst.a = alpha + dst.a * (1.0 - alpha);
}

// Leaves alpha as it is, so the light needs an opaque sample beneath it. On an empty sample
// toImage would drop the colour, as it treats zero alpha as nothing drawn.
void addLight(Pixel& dst, Col c)
{
    dst.r += c.r;
    dst.g += c.g;
    dst.b += c.b;
}

// Calls `fn(sample, screen position)` for every sample whose centre lies in the screen box.
template <typename Fn>
void forSamples(Canvas& canvas, double x0, double y0, double x1, double y1, Fn fn)
{
    const int ss = canvas.ss;
    // Rounding outwards can take in a few samples just beyond the box, so callbacks do their own
    // distance tests. With ss 4, an edge at 1.3 px starts at sample floor(5.2) = 5. Clipping to
    // the canvas lets callers pass boxes that hang over its border.
    const int sx0 = std::max(0, static_cast<int>(std::floor(x0 * ss)));
    const int sy0 = std::max(0, static_cast<int>(std::floor(y0 * ss)));
    const int sx1 = std::min(canvas.width * ss - 1, static_cast<int>(std::ceil(x1 * ss)));
    const int sy1 = std::min(canvas.height * ss - 1, static_cast<int>(std::ceil(y1 * ss)));
    for (int sy = sy0; sy <= sy1; ++sy) {
        for (int sx = sx0; sx <= sx1; ++sx) {
            // The half moves from a sample's corner to its centre: with ss 4 the first sample
            // stands at 0.125 px.
            const Vec2 p{(sx + 0.5) / ss, (sy + 0.5) / ss};
            fn(sampleAt(canvas, sx, sy), p);
        }
    }
}

// Clamping comes before the conversion, so colours that were lit beyond 1 end at 255 instead of
// wrapping round to dark values.
std::uint8_t toByte(double v)
{
    return static_cast<std::uint8_t>(std::lround(clamp01(v) * 255.0));
}

sf::Image toImage(const Canvas& canvas)
{
    sf::Image image;
    resizeImage(image, {static_cast<unsigned>(canvas.width), static_cast<unsigned>(canvas.height)},
                sf::Color::Transparent);
    const int ss = canvas.ss;
    const double weight = 1.0 / (ss * ss);
    const std::size_t rowLength = static_cast<std::size_t>(canvas.width * ss);
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            // Averaging premultiplied samples keeps edges from darkening. If 4 of 16 samples are
            // opaque white and the rest empty, alpha is 4 / 16 = 0.25, and the colour 0.25 divided
            // by that alpha is full white again.
            Pixel sum;
            for (int j = 0; j < ss; ++j) {
                for (int i = 0; i < ss; ++i) {
                    const Pixel& s = canvas.samples[static_cast<std::size_t>(y * ss + j) * rowLength +
                                                    static_cast<std::size_t>(x * ss + i)];
                    sum.r += s.r;
                    sum.g += s.g;
                    sum.b += s.b;
                    sum.a += s.a;
                }
            }
            const double a = sum.a * weight;
            // Back to straight alpha, which is what PNG and the game's blending expect.
            const double unpremultiply = a > 1e-6 ? 1.0 / a : 0.0;
            const double r = sum.r * weight * unpremultiply;
            const double g = sum.g * weight * unpremultiply;
            const double b = sum.b * weight * unpremultiply;
            setPixelAt(image, static_cast<unsigned>(x), static_cast<unsigned>(y),
                       sf::Color(toByte(r), toByte(g), toByte(b), toByte(a)));
        }
    }
    return image;
}

// ---------------------------------------------------------------------------------------------
// Shapes as signed distance functions (negative inside) with a bounding box, in the local
// coordinates of the thing drawn. A ship's frame spans -100..100 on both axes, y downwards,
// with its nose towards +y.

struct Box {
    double x0 = 0.0;
    double y0 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;
};

Box merged(Box a, Box b)
{
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}
Box grown(Box a, double by)
{
    return {a.x0 - by, a.y0 - by, a.x1 + by, a.y1 + by};
}

// A shape is its distance function together with a box that must enclose it: the drawing functions
// visit only samples around the box, so anything outside it would be cut off.
struct Shape {
    std::function<double(Vec2)> sd;
    Box box;
};

// Takes a closed outline in either direction, without repeating the first point at the end.
// Neighbouring points must differ, as each edge's squared length is a divisor.
Shape polygon(std::vector<Vec2> points)
{
    Box box{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const Vec2& p : points) {
        box = merged(box, {p.x, p.y, p.x, p.y});
    }
    // The box has to be finished first, because the points are moved into the closure here.
    auto sd = [pts = std::move(points)](Vec2 p) {
        // Distances are compared squared, so only the final result needs a square root.
        double best = dot(p - pts[0], p - pts[0]);
        double sign = 1.0;
        const std::size_t n = pts.size();
        // j trails i by one and begins at the last point, which closes the outline.
        for (std::size_t i = 0, j = n - 1; i < n; j = i, ++i) {
            const Vec2 e = pts[j] - pts[i];
            const Vec2 w = p - pts[i];
            // The vector from the nearest point of the edge to p: the projection on the edge is
            // clamped, so beyond an end the corner itself counts.
            const Vec2 b = w - e * std::clamp(dot(w, e) / dot(e, e), 0.0, 1.0);
            best = std::min(best, dot(b, b));
            // Each edge crossed on one side of p flips the sign, and an odd number of crossings
            // means inside. An edge includes its end with the smaller y but not the other, so a
            // corner at exactly p's height is not counted twice.
            const bool c1 = p.y >= pts[i].y;
            const bool c2 = p.y < pts[j].y;
            const bool c3 = e.x * w.y > e.y * w.x;
            if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) {
                sign = -sign;
            }
        }
        return sign * std::sqrt(best);
    };
    return {sd, box};
}

// A shape symmetric about x = 0 from its right half: points from one point on the axis along
// the right-hand outline to another point on the axis.
Shape symmetric(const std::vector<Vec2>& rightHalf)
{
    std::vector<Vec2> all = rightHalf;
    // Walks back from the last point but one to the second, leaving out both axis points so that
    // they are not doubled. Seven points gain five mirrored ones, twelve in all.
    for (std::size_t i = rightHalf.size() - 1; i-- > 1;) {
        all.push_back({-rightHalf[i].x, rightHalf[i].y});
    }
    return polygon(all);
}

// The shape and its mirror image across x = 0 (for pairs of wings, pods, guns and lights).
Shape mirrorPair(const Shape& s)
{
    // Folding x with abs makes both sides read the right half, so the original shape belongs at x
    // > 0; whatever it has at negative x is never looked up.
    auto sd = [f = s.sd](Vec2 p) { return f({std::abs(p.x), p.y}); };
    const Box b = s.box;
    // The box must cover both copies: one from x 12.5 to 27.5 becomes -27.5 to 27.5.
    const double reach = std::max(std::abs(b.x0), std::abs(b.x1));
    return {sd, {-reach, b.y0, reach, b.y1}};
}

Shape ellipse(Vec2 centre, double rx, double ry, double angle = 0.0)
{
    auto sd = [=](Vec2 p) {
        // Turning the point backwards has the same effect as turning the ellipse forwards, and the
        // formula can stay axis-aligned.
        const Vec2 q = rotated(p - centre, -angle);
        // A close approximation of the distance to an ellipse, good enough for shading.
        const double k0 = length({q.x / rx, q.y / ry});
        const double k1 = length({q.x / (rx * rx), q.y / (ry * ry)});
        // At the centre both k0 and k1 are 0 and the quotient would be undefined; the depth there
        // is the smaller radius.
        if (k1 < 1e-9) {
            return -std::min(rx, ry);
        }
        return k0 * (k0 - 1.0) / k1;
    };
    // Using the larger radius both ways gives a box that holds the ellipse at any angle.
    const double r = std::max(rx, ry);
    return {sd, {centre.x - r, centre.y - r, centre.x + r, centre.y + r}};
}

Shape capsule(Vec2 a, Vec2 b, double r)
{
    auto sd = [=](Vec2 p) {
        const Vec2 pa = p - a;
        const Vec2 ba = b - a;
        // h is the nearest position along the segment, from 0 at a to 1 at b. The two ends must
        // differ, or this is 0 / 0.
        const double h = std::clamp(dot(pa, ba) / dot(ba, ba), 0.0, 1.0);
        return length(pa - ba * h) - r;
    };
    return {sd, grown({std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)}, r)};
}

// A union with a fillet of size k where the two meet: organic joints for the alien ship.
Shape blend(const Shape& a, const Shape& b, double k)
{
    auto sd = [fa = a.sd, fb = b.sd, k](Vec2 p) {
        const double da = fa(p);
        const double db = fb(p);
        // h leans to 1 where a is nearer and to 0 where b is. Where both distances are equal h is
        // 0.5 and the result lies k / 4 below them: with k = 10 the surface swells by 2.5 units at
        // the joint.
        const double h = clamp01(0.5 + 0.5 * (db - da) / k);
        return mixValue(db, da, h) - k * h * (1.0 - h);
    };
    // The fillet can reach outside both shapes, so the joint box grows by k.
    return {sd, grown(merged(a.box, b.box), k)};
}

// ---------------------------------------------------------------------------------------------
// Placing local shapes on the canvas: local -> screen is centre + rotate(local * scale).

struct Placement {
    Vec2 centre;
    double scale = 1.0;
    double angle = 0.0;
};

Vec2 toScreen(const Placement& at, Vec2 local)
{
    return at.centre + rotated(local * at.scale, at.angle);
}
// Undoes toScreen in reverse order: shift, turn back, then unscale. The scale must not be 0.
Vec2 toLocal(const Placement& at, Vec2 screen)
{
    return rotated(screen - at.centre, -at.angle) * (1.0 / at.scale);
}

// Visits the canvas samples around a local box and hands each to `fn` with its position in local
// units, so shapes, stripes and bevels are computed in ship coordinates whatever the placement.
template <typename Fn>
void forShapeSamples(Canvas& canvas, const Placement& at, Box localBox, Fn fn)
{
    const Vec2 corners[] = {{localBox.x0, localBox.y0},
                            {localBox.x1, localBox.y0},
                            {localBox.x0, localBox.y1},
                            {localBox.x1, localBox.y1}};
    // Starts inside out, so that the first corner sets all four sides. All corners are needed,
    // since any of them can be outermost once the box is turned.
    Box screen{1e9, 1e9, -1e9, -1e9};
    for (const Vec2& c : corners) {
        const Vec2 s = toScreen(at, c);
        screen = merged(screen, {s.x, s.y, s.x, s.y});
    }
    forSamples(canvas, screen.x0 - 1, screen.y0 - 1, screen.x1 + 1, screen.y1 + 1,
               [&](Pixel& px, Vec2 p) { fn(px, toLocal(at, p)); });
}

// Light comes from the upper left, with a cool rim light from the lower right: the usual
// arcade key-and-rim look that lifts the hulls off the dark sky.
const Vec3 keyLight = normalized({-0.55, -0.7, 0.75});
const Vec3 rimLight = normalized({0.7, 0.6, 0.25});
// The direction midway between the key light and a viewer straight above the picture, for the
// Blinn-Phong highlight in shade. It must stay below keyLight, since constants in a file are
// initialised in order.
const Vec3 halfway = normalized({keyLight.x, keyLight.y, keyLight.z + 1.0});

// drawPart takes the rounding and contour from here, and shade takes the highlight and rim light.
// The defaults suit painted metal; glass and single parts override some of them.
struct Material {
    Col base;
    double bevel = 5.0;   // width of the rounded rim, in local units
    double relief = 1.0;  // how steeply the rim falls away
    double outline = 2.2; // dark contour drawn around the part
    Col outlineColour{0.03, 0.035, 0.06};
    double specular = 0.35;
    // The exponent of the highlight: larger values make it smaller and sharper.
    double shininess = 24.0;
    double rim = 0.35;
    Col rimColour{0.45, 0.65, 1.0};
    // When set, this replaces `base` completely; the light still falls on whatever colour it
    // returns.
    std::function<Col(Vec2)> paint; // colour by local position (stripes, two-tone plates), if set
};

// Combines ambient and diffuse light, a white highlight and a coloured rim. A flat face looks
// straight up, where the key light's z is about 0.64, so it shows roughly 0.22 + 0.95 * 0.64 =
// 0.83 of its base colour before highlight and rim are added.
Col shade(const Material& m, Col base, Vec3 n)
{
    const double diffuse = std::max(0.0, dot(n, keyLight));
    const double specularLight = std::pow(std::max(0.0, dot(n, halfway)), m.shininess) * m.specular;
    const double rimAmount = std::pow(std::max(0.0, dot(n, rimLight)), 2.0) * m.rim;
    return base * (0.22 + 0.95 * diffuse) + white * specularLight + m.rimColour * rimAmount * 0.6 +
        base * rimAmount * 0.4;
}

// A hull part: a rounded, lit body with a dark contour around it.
void drawPart(Canvas& canvas, const Placement& at, const Shape& shape, const Material& m)
{
    const double eps = 0.2;
    // The contour lies outside the shape, so the box must grow by its width or the outline would
    // be clipped.
    forShapeSamples(canvas, at, grown(shape.box, m.outline + 1.0), [&](Pixel& px, Vec2 p) {
        const double d = shape.sd(p);
        if (d >= m.outline) {
            return;
        }
        if (d >= 0.0) {
            blendOver(px, m.outlineColour, 1.0);
            return;
        }
        // The distance grows fastest straight away from the outline, so two small steps in x and y
        // give the outward direction. Only that direction is kept, not its length.
        Vec2 g{shape.sd({p.x + eps, p.y}) - d, shape.sd({p.x, p.y + eps}) - d};
        const double gl = length(g);
        // On the ridge in the middle of a part the difference can vanish; a zero vector then gives
        // a normal that faces the viewer instead of a division by zero.
        g = gl > 1e-9 ? g * (1.0 / gl) : Vec2{};
        // The lights are fixed to the screen while the direction was found in local units. Without
        // this turn, the tilted ship on the icon would carry its lighting round with it.
        const Vec2 gs = rotated(g, at.angle);
        // t runs from 0 at the outline to 1 at bevel depth, and the slope falls to 0 with it. With
        // bevel 5 and relief 1, a point 2.5 inside has t = 0.5 and slope 1, a tilt of 45 degrees;
        // deeper than 5 the part is flat.
        const double t = clamp01(-d / m.bevel);
        const double slope = m.relief * 2.0 * (1.0 - t);
        const Vec3 n = normalized({gs.x * slope, gs.y * slope, 1.0});
        const Col base = m.paint ? m.paint(p) : m.base;
        // Parts are opaque, so the order of the calls in a ship decides what lies on top.
        blendOver(px, shade(m, base, n), 1.0);
    });
}

// A flat wash over what is already there: panel lines, decals, glints.
void drawFlat(Canvas& canvas, const Placement& at, const Shape& shape, Col c, double alpha)
{
    // The edge is hard here; its smoothness comes from averaging the canvas samples. Overlapping
    // washes add up and grow stronger.
    forShapeSamples(canvas, at, shape.box, [&](Pixel& px, Vec2 p) {
        if (shape.sd(p) < 0.0) {
            blendOver(px, c, alpha);
        }
    });
}

// A soft round glow, for lights, muzzles and engine mouths.
void drawGlow(Canvas& canvas, const Placement& at, Vec2 centre, double radius, Col c, double intensity)
{
    // At full intensity the glow is down to about 0.14 at one radius and below the 0.002 cut-off
    // before 1.8 radii, so a box of 2.5 radii clips nothing visible.
    const Box box = grown({centre.x, centre.y, centre.x, centre.y}, radius * 2.5);
    forShapeSamples(canvas, at, box, [&](Pixel& px, Vec2 p) {
        const double r = length(p - centre) / radius;
        const double a = intensity * std::exp(-r * r * 2.0);
        if (a > 0.002) {
            blendOver(px, c, a);
        }
    });
}

// An exhaust plume from a nozzle, streaming towards -y (behind a ship that flies towards +y):
// a white-hot core inside a coloured cone that thins and fades towards its tip.
void drawFlame(Canvas& canvas, const Placement& at, Vec2 nozzle, double width, double flameLength, Col core,
               Col outer)
{
    const Box box{nozzle.x - width * 2.0, nozzle.y - flameLength * 1.1, nozzle.x + width * 2.0,
                  nozzle.y + width};
    // Half way from the core colour to white, used where the plume is hottest.
    const Col hot = mix(core, white, 0.5);
    forShapeSamples(canvas, at, box, [&](Pixel& px, Vec2 p) {
        // Local y falls from nozzle to tip: a nozzle at -65 with length 33 has its tip at -98. The
        // plumes of the four ships end between -96 and -99, just within their frame of -100.
        const double t = (nozzle.y - p.y) / flameLength; // 0 at the nozzle, 1 at the tip
        if (t < -0.2 || t > 1.05) {
            return;
        }
        const double tc = std::clamp(t, 0.0, 1.0);
        // Just behind the nozzle mouth the plume rounds off instead of ending in a hard line.
        const double mouth = t < 0.0 ? std::exp(-t * t * 120.0) : 1.0;
        // The cone narrows to a fifth: a width of 7 at the nozzle becomes 1.4 at the tip.
        const double halfWidth = width * (1.0 - 0.8 * tc);
        const double across = (p.x - nozzle.x) / std::max(halfWidth, 0.05);
        const double cone = std::exp(-across * across * 1.4) * std::pow(1.0 - tc, 1.1);
        const double coreWidth = width * 0.42 * (1.0 - tc);
        // The core's width shrinks to 0 at the tip, so the lower limit of 0.05 prevents a division
        // by zero.
        const double acrossCore = (p.x - nozzle.x) / std::max(coreWidth, 0.05);
        const double heat = std::exp(-acrossCore * acrossCore * 1.8) * std::exp(-tc * 3.2);
        // The cone's strength moves the colour from outer to core, then the heat moves it on
        // towards the near-white, so the centre line near the nozzle ends up brightest.
        const Col c = mix(mix(outer, core, clamp01(cone * 0.9)), hot, clamp01(heat * 1.3));
        blendOver(px, c, clamp01((cone * 1.25 + heat * 0.6) * mouth));
    });
    // Laid over the plume's root, this hides the seam between flame and nozzle.
    drawGlow(canvas, at, nozzle + Vec2{0.0, -width * 0.4}, width * 1.3, core, 0.55);
}

// ---------------------------------------------------------------------------------------------
// The four ships, each in its own frame of -100..100 with the nose down.

Material metal(Col base, double bevel = 5.0)
{
    Material m;
    m.base = base;
    m.bevel = bevel;
    return m;
}

// A wide, steep bevel makes the part bulge, and a strong, narrow highlight makes it look polished.
Material glass(Col base)
{
    Material m;
    m.base = base;
    m.bevel = 9.0;
    m.relief = 1.3;
    m.specular = 1.1;
    m.shininess = 60.0;
    m.rim = 0.6;
    m.outline = 1.6;
    return m;
}

// The same sum as in capsule without its radius; the paint functions use it to lay stripes along a
// line.
double segmentDistance(Vec2 p, Vec2 a, Vec2 b)
{
    const Vec2 pa = p - a;
    const Vec2 ba = b - a;
    const double h = std::clamp(dot(pa, ba) / dot(ba, ba), 0.0, 1.0);
    return length(pa - ba * h);
}

void panelLine(Canvas& canvas, const Placement& at, Vec2 a, Vec2 b, double alpha = 0.45)
{
    drawFlat(canvas, at, capsule(a, b, 0.6), {0.02, 0.03, 0.05}, alpha);
}

void glint(Canvas& canvas, const Placement& at, Vec2 centre, double rx, double ry, double angle = 0.0)
{
    drawFlat(canvas, at, ellipse(centre, rx, ry, angle), white, 0.55);
}

// 1: the Quill, a slim white and cyan dart with swept delta wings.
void drawQuill(Canvas& canvas, const Placement& at)
{
    const Col cyan{0.15, 0.8, 1.0};
    const Col flameCore{0.75, 1.0, 1.0};
    const Col flameOuter{0.1, 0.45, 1.0};
    // Plumes come first, so the wings, engines and hull drawn later cover their roots.
    for (double side : {-1.0, 1.0}) {
        drawFlame(canvas, at, {side * 20.0, -65.0}, 7.0, 33.0, flameCore, flameOuter);
    }

    Material wing = metal({0.42, 0.5, 0.64}, 5.0);
    wing.paint = [=](Vec2 p) {
        // The fold to positive x paints both wings alike. The stripe follows the front edge from
        // the nose side to the wing tip; whatever part of it lies beyond the wing is never
        // painted, as drawPart asks only for points inside the shape.
        const Vec2 q{std::abs(p.x), p.y};
        if (segmentDistance(q, {0.0, 40.0}, {30.0, 4.0}) < 7.0 ||
            segmentDistance(q, {30.0, 4.0}, {82.0, -40.0}) < 7.0) {
            return cyan;
        }
        if (q.x > 46.0 && q.x < 56.0) {
            return Col{0.3, 0.36, 0.48};
        }
        return Col{0.42, 0.5, 0.64};
    };
    drawPart(canvas, at,
             symmetric({{0.0, 38.0},
                        {30.0, 2.0},
                        {82.0, -40.0},
                        {84.0, -52.0},
                        {68.0, -54.0},
                        {22.0, -42.0},
                        {0.0, -46.0}}),
             wing);
    for (double side : {-1.0, 1.0}) {
        panelLine(canvas, at, {side * 28.0, -10.0}, {side * 64.0, -40.0});
        panelLine(canvas, at, {side * 18.0, 10.0}, {side * 30.0, 0.0});
    }

    drawPart(canvas, at, mirrorPair(polygon({{76.0, -32.0}, {86.0, -28.0}, {90.0, -62.0}, {82.0, -64.0}})),
             metal({0.85, 0.9, 0.96}, 3.0));

    // The pods end at y = -65.5, the capsule's end plus its radius; the dark nozzles drawn next
    // lie over that round end, and the glow then lies over the nozzles.
    drawPart(canvas, at, mirrorPair(capsule({20.0, -24.0}, {20.0, -58.0}, 7.5)),
             metal({0.3, 0.33, 0.4}, 6.0));
    drawPart(canvas, at, mirrorPair(polygon({{13.0, -58.0}, {27.0, -58.0}, {26.0, -67.0}, {14.0, -67.0}})),
             metal({0.16, 0.17, 0.2}, 2.0));
    for (double side : {-1.0, 1.0}) {
        drawGlow(canvas, at, {side * 20.0, -66.0}, 5.0, {0.6, 0.95, 1.0}, 0.9);
    }

    Material hull = metal({0.88, 0.91, 0.95}, 11.0);
    hull.paint = [=](Vec2 p) {
        // The stripe is tested before the dark tail, so it wins where they overlap, between y =
        // -52 and -48.
        if (std::abs(p.x) < 2.2 && p.y < 12.0 && p.y > -52.0) {
            return cyan;
        }
        if (p.y < -48.0) {
            return Col{0.55, 0.58, 0.64};
        }
        return Col{0.88, 0.91, 0.95};
    };
    // Drawn after the wings to hide where they meet in the middle.
    drawPart(canvas, at,
             symmetric({{0.0, 97.0},
                        {6.0, 80.0},
                        {13.0, 48.0},
                        {16.0, 10.0},
                        {16.0, -40.0},
                        {13.0, -62.0},
                        {0.0, -64.0}}),
             hull);
    panelLine(canvas, at, {-14.0, -20.0}, {14.0, -20.0});
    panelLine(canvas, at, {-11.0, 62.0}, {11.0, 62.0});

    drawPart(canvas, at, mirrorPair(polygon({{12.0, 60.0}, {30.0, 44.0}, {32.0, 37.0}, {13.0, 44.0}})),
             metal({0.85, 0.9, 0.96}, 3.0));

    drawPart(canvas, at, ellipse({0.0, 32.0}, 7.5, 20.0), glass({0.08, 0.45, 0.8}));
    // Up and to the left of the canopy's centre, the side the key light comes from.
    glint(canvas, at, {-2.6, 24.0}, 1.8, 7.0);

    // The two wing lights have different colours, so they are written out instead of sharing a
    // loop over the sides.
    drawGlow(canvas, at, {-86.0, -50.0}, 4.0, {1.0, 0.25, 0.2}, 1.0);
    drawGlow(canvas, at, {86.0, -50.0}, 4.0, {0.3, 1.0, 0.35}, 1.0);
    drawGlow(canvas, at, {0.0, 90.0}, 3.0, {1.0, 1.0, 1.0}, 0.7);
}

// 2: the Hammer, a broad crimson gunship with wing cannons and three engines.
void drawHammer(Canvas& canvas, const Placement& at)
{
    const Col crimson{0.75, 0.1, 0.12};
    const Col gunmetal{0.34, 0.35, 0.4};
    const Col flameCore{1.0, 0.95, 0.7};
    const Col flameOuter{1.0, 0.38, 0.06};
    drawFlame(canvas, at, {0.0, -72.0}, 8.5, 27.0, flameCore, flameOuter);
    for (double side : {-1.0, 1.0}) {
        drawFlame(canvas, at, {side * 30.0, -66.0}, 8.0, 30.0, flameCore, flameOuter);
    }

    Material wing = metal(crimson, 6.0);
    wing.paint = [=](Vec2 p) {
        const double x = std::abs(p.x);
        // The first match wins: the tips beyond x = 80 stay gunmetal even at the rear, where the
        // darker red would otherwise apply.
        if (x > 80.0) {
            return gunmetal;
        }
        if (x > 58.0 && x < 63.0) {
            return Col{0.92, 0.9, 0.85};
        }
        if (p.y < -34.0) {
            return Col{0.55, 0.06, 0.08};
        }
        return crimson;
    };
    drawPart(canvas, at,
             symmetric({{0.0, 42.0},
                        {40.0, 34.0},
                        {88.0, 18.0},
                        {95.0, 8.0},
                        {95.0, -34.0},
                        {86.0, -44.0},
                        {40.0, -44.0},
                        {0.0, -50.0}}),
             wing);
    for (double side : {-1.0, 1.0}) {
        panelLine(canvas, at, {side * 40.0, 28.0}, {side * 40.0, -40.0});
        panelLine(canvas, at, {side * 45.0, -12.0}, {side * 56.0, -12.0});
        panelLine(canvas, at, {side * 45.0, -20.0}, {side * 56.0, -20.0});
    }

    drawPart(canvas, at, mirrorPair(capsule({74.0, -24.0}, {74.0, 62.0}, 5.0)),
             metal({0.5, 0.52, 0.58}, 4.5));
    drawPart(canvas, at, mirrorPair(capsule({74.0, 60.0}, {74.0, 68.0}, 6.0)), metal({0.2, 0.21, 0.24}, 3.0));
    drawPart(canvas, at, mirrorPair(polygon({{66.0, 0.0}, {82.0, 0.0}, {82.0, -22.0}, {66.0, -22.0}})),
             metal(gunmetal, 3.0));
    for (double side : {-1.0, 1.0}) {
        drawGlow(canvas, at, {side * 74.0, 70.0}, 4.0, {1.0, 0.6, 0.2}, 0.8);
    }

    // Each pod spans x from 19 to 41, and the body drawn later reaches 34, so along the body's
    // sides only the outer part of the pod stays visible.
    drawPart(canvas, at, mirrorPair(capsule({30.0, -18.0}, {30.0, -56.0}, 11.0)),
             metal({0.27, 0.28, 0.32}, 7.0));
    drawPart(canvas, at, mirrorPair(polygon({{21.0, -58.0}, {39.0, -58.0}, {37.0, -68.0}, {23.0, -68.0}})),
             metal({0.14, 0.14, 0.16}, 2.0));

    Material body = metal({0.56, 0.58, 0.63}, 9.0);
    body.paint = [=](Vec2 p) {
        if (std::abs(p.x) < 4.0) {
            return crimson;
        }
        return Col{0.56, 0.58, 0.63};
    };
    drawPart(canvas, at,
             symmetric({{0.0, 88.0},
                        {16.0, 86.0},
                        {30.0, 64.0},
                        {34.0, 22.0},
                        {34.0, -40.0},
                        {22.0, -68.0},
                        {0.0, -72.0}}),
             body);
    drawPart(canvas, at, symmetric({{0.0, 36.0}, {24.0, 28.0}, {26.0, -30.0}, {16.0, -40.0}, {0.0, -42.0}}),
             metal({0.4, 0.42, 0.47}, 4.0));
    for (int i = 0; i < 4; ++i) {
        // Four pairs of slots, at y = 14, 5, -4 and -13.
        const double y = 14.0 - i * 9.0;
        panelLine(canvas, at, {-18.0, y}, {-8.0, y}, 0.6);
        panelLine(canvas, at, {8.0, y}, {18.0, y}, 0.6);
    }
    drawPart(canvas, at, polygon({{-10.0, -60.0}, {10.0, -60.0}, {8.0, -74.0}, {-8.0, -74.0}}),
             metal({0.14, 0.14, 0.16}, 2.0));
    for (double x : {-30.0, 0.0, 30.0}) {
        // The middle nozzle reaches six units further back than the outer two. Comparing with 0.0
        // exactly is sound, since x is one of the three literals above.
        drawGlow(canvas, at, {x, x == 0.0 ? -73.0 : -67.0}, 6.0, {1.0, 0.75, 0.35}, 0.9);
    }

    drawPart(canvas, at, symmetric({{0.0, 80.0}, {12.0, 76.0}, {19.0, 58.0}, {14.0, 50.0}, {0.0, 48.0}}),
             glass({0.9, 0.5, 0.06}));
    glint(canvas, at, {-7.0, 63.0}, 1.6, 6.0, 0.4);
}

// 3: the Mantis, a green alien craft with purple wings and pincers reaching forward.
void drawMantis(Canvas& canvas, const Placement& at)
{
    const Col lime{0.45, 0.86, 0.28};
    const Col deepGreen{0.16, 0.5, 0.22};
    const Col purple{0.5, 0.18, 0.72};
    drawFlame(canvas, at, {0.0, -60.0}, 10.0, 37.0, {0.8, 1.0, 0.7}, {0.1, 0.85, 0.3});

    Material membrane = metal(purple, 9.0);
    membrane.rimColour = {0.9, 0.5, 1.0};
    membrane.paint = [=](Vec2 p) {
        const Vec2 root{8.0, -10.0};
        const Vec2 q{std::abs(p.x), p.y};
        // The colour turns lighter with the distance from the wing root: plain purple up to 30
        // units, half way at 55, full lilac from 80.
        const double edge = smoothstep(30.0, 80.0, length(q - root));
        return mix(purple, Col{0.85, 0.45, 1.0}, edge);
    };
    // A negative angle swings the outer end towards the tail: the long axis runs from about (1,
    // -10) to (87, -62), so the wing is swept back.
    drawPart(canvas, at, mirrorPair(ellipse({44.0, -36.0}, 50.0, 17.0, -0.55)), membrane);
    drawPart(canvas, at, mirrorPair(ellipse({36.0, -8.0}, 34.0, 11.0, -0.2)), membrane);
    for (double side : {-1.0, 1.0}) {
        const Vec2 root{side * 10.0, -14.0};
        for (Vec2 tip : {Vec2{84.0, -60.0}, Vec2{70.0, -66.0}, Vec2{76.0, -40.0}, Vec2{60.0, -12.0},
                         Vec2{64.0, -20.0}}) {
            // The veins share one root, so their faint strokes pile up there and look darkest near
            // the body.
            panelLine(canvas, at, root, {side * tip.x, tip.y}, 0.3);
        }
    }

    Material claw = metal(deepGreen, 6.0);
    // The pincers go from deep green at y = 40 to lime at 95, half mixed at 67.5.
    claw.paint = [=](Vec2 p) { return mix(deepGreen, lime, smoothstep(40.0, 95.0, p.y)); };
    drawPart(canvas, at,
             mirrorPair(polygon({{14.0, 30.0},
                                 {42.0, 34.0},
                                 {60.0, 54.0},
                                 {62.0, 78.0},
                                 {50.0, 99.0},
                                 {48.0, 78.0},
                                 {40.0, 60.0},
                                 {18.0, 50.0}})),
             claw);
    drawPart(canvas, at, mirrorPair(polygon({{56.0, 62.0}, {70.0, 58.0}, {64.0, 70.0}})),
             metal(deepGreen, 3.0));

    Material carapace = metal(lime, 16.0);
    carapace.relief = 0.8;
    carapace.rimColour = {0.6, 1.0, 0.6};
    carapace.paint = [=](Vec2 p) {
        if (p.y < 4.0) {
            // Stripes 2.2 units wide repeat every 12 units from y = 4 towards the tail. At y = -9
            // the distance is 13, the remainder 1, and the point is striped; the head, at larger
            // y, stays plain.
            const double band = std::fmod(std::abs(p.y - 4.0), 12.0);
            if (band < 2.2) {
                return deepGreen;
            }
        }
        return lime;
    };
    // Body and head overlap between y = 24 and 38, and the blend rounds the notches beside that
    // overlap into a neck.
    drawPart(canvas, at, blend(ellipse({0.0, -10.0}, 22.0, 48.0), ellipse({0.0, 44.0}, 19.0, 20.0), 10.0),
             carapace);

    Material shell = metal({0.28, 0.66, 0.3}, 8.0);
    drawPart(canvas, at, ellipse({0.0, 10.0}, 10.0, 24.0), shell);
    drawPart(canvas, at, polygon({{0.0, -50.0}, {5.0, -36.0}, {0.0, -20.0}, {-5.0, -36.0}}),
             metal(deepGreen, 3.0));

    Material eye = glass({1.0, 0.15, 0.55});
    eye.rimColour = {1.0, 0.7, 0.9};
    drawPart(canvas, at, mirrorPair(ellipse({9.0, 53.0}, 5.5, 8.0, -0.35)), eye);
    for (double side : {-1.0, 1.0}) {
        // The shift of -1.6 is not multiplied by `side`: light comes from the left, so both eyes
        // catch it on their left instead of mirroring each other.
        glint(canvas, at, {side * 9.0 - 1.6, 50.0}, 1.3, 2.6);
        drawGlow(canvas, at, {side * 9.0, 54.0}, 7.0, {1.0, 0.25, 0.6}, 0.35);
    }
    for (double y : {-30.0, -16.0, -2.0}) {
        drawGlow(canvas, at, {0.0, y}, 3.2, {0.85, 1.0, 0.35}, 0.9);
    }
    drawGlow(canvas, at, {0.0, -58.0}, 7.0, {0.6, 1.0, 0.6}, 0.8);
}

// 4: the Halo, a gold and navy interceptor with forward-swept wings.
void drawHalo(Canvas& canvas, const Placement& at)
{
    const Col gold{0.98, 0.72, 0.16};
    const Col navy{0.16, 0.2, 0.48};
    for (double side : {-1.0, 1.0}) {
        drawFlame(canvas, at, {side * 8.0, -72.0}, 6.5, 26.0, {1.0, 0.85, 1.0}, {0.75, 0.25, 1.0});
    }

    drawPart(canvas, at,
             mirrorPair(polygon({{10.0, -46.0}, {40.0, -76.0}, {48.0, -74.0}, {42.0, -60.0}, {16.0, -28.0}})),
             metal(navy, 4.0));

    Material wing = metal(gold, 6.0);
    wing.paint = [=](Vec2 p) {
        const Vec2 q{std::abs(p.x), p.y};
        // Tested before the brown seam, so the tips keep plain navy.
        if (q.x > 64.0) {
            return navy;
        }
        if (segmentDistance(q, {18.0, -28.0}, {60.0, 20.0}) < 2.5) {
            return Col{0.55, 0.32, 0.06};
        }
        return gold;
    };
    // A mirrored half instead of one symmetric outline, because the wings do not meet: their inner
    // edges stand at x = 8 and vanish under the hull, which is about twice as wide there.
    drawPart(canvas, at,
             mirrorPair(polygon(
                 {{8.0, -42.0}, {8.0, -4.0}, {68.0, 54.0}, {82.0, 56.0}, {86.0, 44.0}, {46.0, -42.0}})),
             wing);
    drawPart(canvas, at, mirrorPair(capsule({82.0, 36.0}, {82.0, 70.0}, 3.2)), metal({0.5, 0.52, 0.58}, 3.0));
    for (double side : {-1.0, 1.0}) {
        drawGlow(canvas, at, {side * 82.0, 72.0}, 3.5, {1.0, 0.5, 1.0}, 0.9);
        panelLine(canvas, at, {side * 30.0, -40.0}, {side * 40.0, -18.0});
    }

    Material hull = metal(navy, 11.0);
    hull.paint = [=](Vec2 p) {
        const double x = std::abs(p.x);
        // Two thin gold lines, left and right of the middle, ending before the nose and the tail.
        if (x > 5.0 && x < 8.0 && p.y > -60.0 && p.y < 60.0) {
            return gold;
        }
        return navy;
    };
    drawPart(canvas, at,
             symmetric({{0.0, 96.0},
                        {8.0, 72.0},
                        {15.0, 32.0},
                        {17.0, -20.0},
                        {15.0, -60.0},
                        {9.0, -72.0},
                        {0.0, -74.0}}),
             hull);
    drawPart(canvas, at, mirrorPair(polygon({{14.0, 14.0}, {23.0, 10.0}, {23.0, -22.0}, {15.0, -26.0}})),
             metal({0.1, 0.11, 0.16}, 3.0));
    drawPart(canvas, at, mirrorPair(polygon({{3.0, -66.0}, {13.0, -66.0}, {12.0, -75.0}, {4.0, -75.0}})),
             metal({0.14, 0.14, 0.16}, 2.0));
    for (double side : {-1.0, 1.0}) {
        drawGlow(canvas, at, {side * 8.0, -74.0}, 5.0, {1.0, 0.6, 1.0}, 0.9);
    }
    panelLine(canvas, at, {-13.0, -40.0}, {13.0, -40.0});

    drawPart(canvas, at, ellipse({0.0, 42.0}, 6.5, 17.0), glass({0.75, 0.15, 0.8}));
    glint(canvas, at, {-2.2, 35.0}, 1.5, 6.0);
    drawGlow(canvas, at, {0.0, 88.0}, 3.0, {1.0, 0.9, 0.5}, 0.7);
}

// ---------------------------------------------------------------------------------------------
// The starfield

struct Rect {
    double x0, y0, x1, y1;
};

// Where the game writes: the title and modes of the menu, the HUD at the top, the answer box at
// the bottom, the board on the left and the questions of the end-of-game screen. Bright stars
// keep away from them so that every letter stands on plain dark sky.
const Rect textAreas[] = {
    {190, 90, 580, 165}, {290, 240, 620, 440}, {0, 0, 240, 50},      {620, 0, 800, 50},
    {30, 470, 770, 600}, {40, 40, 410, 560},   {190, 190, 520, 295}, {490, 330, 740, 385},
};

// Expects a position in the 800 x 600 layout of textAreas, so callers convert canvas pixels first.
// With a margin of 12 the first area grows to x 178 to 592 and y 78 to 177.
bool nearText(Vec2 p, double margin)
{
    for (const Rect& r : textAreas) {
        if (p.x > r.x0 - margin && p.x < r.x1 + margin && p.y > r.y0 - margin && p.y < r.y1 + margin) {
            return true;
        }
    }
    return false;
}

// The share of light that a Gaussian star of the given spread puts into [lo, hi] along one axis.
double gaussianShare(double lo, double hi, double centre, double sigma)
{
    // Integrating over a cell instead of sampling its centre keeps a star's total light the same
    // wherever it falls between pixels. From one sigma below the centre to one above, the share is
    // about 0.68.
    const double k = 1.0 / (sigma * std::sqrt(2.0));
    return 0.5 * (std::erf((hi - centre) * k) - std::erf((lo - centre) * k));
}

Col starColour(Rng& rng)
{
    // A single draw picks the colour: 35 % bluish, 40 % white, 18 % pale yellow and 7 % orange.
    const double t = rng.uniform();
    if (t < 0.35) {
        return {0.75, 0.85, 1.0};
    }
    if (t < 0.75) {
        return {1.0, 1.0, 1.0};
    }
    if (t < 0.93) {
        return {1.0, 0.92, 0.78};
    }
    return {1.0, 0.72, 0.5};
}

// Adds a star of total light `flux` (in pixel areas of full white) to an opaque canvas.
void drawStar(Canvas& canvas, Vec2 centre, double sigma, Col colour, double flux)
{
    const double reach = sigma * 3.5 + 1.0;
    const double cell = 1.0 / canvas.ss;
    forSamples(canvas, centre.x - reach, centre.y - reach, centre.x + reach, centre.y + reach,
               [&](Pixel& px, Vec2 p) {
                   const double sx = gaussianShare(p.x - cell * 0.5, p.x + cell * 0.5, centre.x, sigma);
                   const double sy = gaussianShare(p.y - cell * 0.5, p.y + cell * 0.5, centre.y, sigma);
                   // Dividing by the cell's area turns light into brightness. With ss 4 a cell is
                   // 1/16 of a pixel, and the factor of 16 is undone when toImage averages 16
                   // samples, so flux does not depend on ss.
                   addLight(px, colour * (flux * sx * sy / (cell * cell)));
               });
}

// A bright star's halo and its four diffraction spikes.
void drawFlare(Canvas& canvas, Vec2 centre, Col colour, double strength, double spike)
{
    const double reach = spike + 2.0;
    forSamples(canvas, centre.x - reach, centre.y - reach, centre.x + reach, centre.y + reach,
               [&](Pixel& px, Vec2 p) {
                   const Vec2 d = p - centre;
                   const double r = length(d);
                   // A wide, weak halo with a spread of 3.5 pixels.
                   const double halo = std::exp(-r * r / (2.0 * 3.5 * 3.5)) * 0.16;
                   // Slow decay along the axis and a fast one across it: at the full spike length
                   // about 0.04 is left, and one pixel to the side about 0.06.
                   const double spikeX =
                       std::exp(-std::abs(d.x) / (spike * 0.3)) * std::exp(-d.y * d.y / 0.35);
                   const double spikeY =
                       std::exp(-std::abs(d.y) / (spike * 0.3)) * std::exp(-d.x * d.x / 0.35);
                   addLight(px, colour * (strength * (halo + 0.55 * (spikeX + spikeY))));
               });
}

struct SkyStyle {
    // Governs the stars alone. The nebula's noise has fixed seeds in skyColour, so skies with
    // different seeds share the same cloud pattern.
    std::uint64_t seed = 1;
    double starDensity = 1.0; // stars per 1000 square pixels, roughly, for the faint ones
    double nebula = 1.0;
    // Turns on three things together: the darkening by hush, dimmer medium stars over text, and no
    // bright stars near it.
    bool keepTextClear = true;
    // In the 800 x 600 layout, scaled to the canvas when used.
    Vec2 nebulaFocus{640.0, 220.0};
};

// How much the sky is hushed at a point: under the answer box and behind the HUD corners it
// goes darker, so those texts read on near-black.
double hush(Vec2 p, double width, double height)
{
    const double sx = p.x / width * 800.0;
    const double sy = p.y / height * 600.0;
    // Full brightness down to y = 360, then a slide to 0.45 from 540 on.
    double h = 1.0 - 0.55 * smoothstep(360.0, 540.0, sy);
    const double left = std::exp(-std::pow((sx - 110.0) / 170.0, 2.0) - std::pow((sy - 20.0) / 60.0, 2.0));
    const double right = std::exp(-std::pow((sx - 720.0) / 150.0, 2.0) - std::pow((sy - 20.0) / 60.0, 2.0));
    // Taking the stronger corner instead of the sum keeps the factor at 0.4 or above. Together
    // with the lower fade it cannot fall under 0.45 * 0.4 = 0.18, so the sky never turns fully
    // black or negative.
    h *= 1.0 - 0.6 * std::max(left, right);
    return h;
}

Col skyColour(Vec2 p, double width, double height, const SkyStyle& style)
{
    const double v = p.y / height;
    Col sky = mix(Col{0.035, 0.045, 0.13}, Col{0.02, 0.02, 0.06}, smoothstep(0.0, 1.0, v));
    sky = sky +
        Col{0.03, 0.0, 0.035} *
            std::exp(-std::pow((p.x / width - 0.85) / 0.35, 2.0) - std::pow((v - 0.35) / 0.3, 2.0));

    // Nebula: warped fractal noise, gathered around a focus away from the texts.
    const Vec2 q = p * (1.0 / 210.0) * (800.0 / width);
    // Two further noise fields push the sampling point around, which draws the round blobs of
    // plain noise out into swirls. Their offsets and seeds differ, so the x and y shifts are
    // unrelated.
    const Vec2 warp{fbm(q + Vec2{1.7, 9.2}, 11u, 5), fbm(q + Vec2{8.3, 2.8}, 23u, 5)};
    const double n = fbm(q + warp * 2.2, 37u, 6);
    const double tint = fbm(q * 0.7 + Vec2{3.1, 4.4}, 51u, 4);
    const Vec2 focus{style.nebulaFocus.x / 800.0 * width, style.nebulaFocus.y / 600.0 * height};
    const Vec2 f = p - focus;
    // On a canvas 800 wide the gathering spreads over 0.38 * 800 = 304 pixels.
    const double gather = std::exp(-dot(f, f) / (2.0 * std::pow(0.38 * width, 2.0)));
    // Noise below 0.38 leaves clear sky. Far from the focus 30 % of the cloud remains, at the
    // focus all of it.
    const double density = std::pow(smoothstep(0.38, 0.8, n), 1.6) * (0.3 + 0.7 * gather) * style.nebula;
    const Col nebulaColour = mix(Col{0.42, 0.1, 0.5}, Col{0.05, 0.32, 0.5}, smoothstep(0.35, 0.65, tint));
    // Only the peaks of the same noise pass this higher threshold, so the bright wisps sit inside
    // the densest clouds.
    const double wisps = std::pow(smoothstep(0.55, 0.85, n), 3.0) * gather * style.nebula;
    sky = sky + nebulaColour * (density * 0.42) + Col{0.7, 0.45, 0.8} * (wisps * 0.12);
    return style.keepTextClear ? sky * hush(p, width, height) : sky;
}

void drawSky(Canvas& canvas, const SkyStyle& style)
{
    const double w = canvas.width;
    const double h = canvas.height;
    // Sets each sample outright, alpha included. This has to precede the stars, whose light leaves
    // alpha untouched.
    forSamples(canvas, 0, 0, w, h, [&](Pixel& px, Vec2 p) {
        const Col c = skyColour(p, w, h, style);
        px = {c.r, c.g, c.b, 1.0};
    });

    const auto quietAt = [&](Vec2 p) { return style.keepTextClear ? hush(p, w, h) : 1.0; };
    // One generator serves the three star loops in turn, so changing how many numbers an earlier
    // loop draws moves every star after it.
    Rng rng{style.seed};
    const double area = w * h;
    // A faint band of many small stars crosses the sky, as a milky way would.
    const int faintCount = static_cast<int>(area / 1000.0 * 3.2 * style.starDensity);
    // An 800 x 600 sky at density 1 tries about 1536 faint stars, but not all of them are kept.
    for (int i = 0; i < faintCount; ++i) {
        Vec2 p{rng.range(0, w), rng.range(0, h)};
        // The band's middle runs from y = 0.75 of the height at the left edge to 0.20 at the
        // right.
        const double band = std::exp(-std::pow(((p.y / h) - 0.75 + 0.55 * (p.x / w)) / 0.22, 2.0));
        // On the band's middle line each star is kept; far from it only about 35 % are.
        if (rng.uniform() > 0.35 + 0.65 * band) {
            continue;
        }
        // The power favours dim stars: a draw of 0.5 becomes about 0.22.
        const double bright = std::pow(rng.uniform(), 2.2);
        drawStar(canvas, p, rng.range(0.45, 0.65), starColour(rng),
                 (0.12 + 0.5 * bright) * quietAt(p) + 0.04);
    }
    const int mediumCount = static_cast<int>(area / 1000.0 * 0.7 * style.starDensity);
    for (int i = 0; i < mediumCount; ++i) {
        const Vec2 p{rng.range(0, w), rng.range(0, h)};
        const Col c = starColour(rng);
        const double flux = rng.range(0.6, 1.4);
        const double sigma = rng.range(0.6, 0.85);
        const Vec2 screen{p.x / w * 800.0, p.y / h * 600.0};
        // Medium stars over text are dimmed instead of left out, so the areas do not show as empty
        // rectangles.
        const double quiet = style.keepTextClear && nearText(screen, 0.0) ? 0.45 : 1.0;
        drawStar(canvas, p, sigma, c, flux * quiet * (0.4 + 0.6 * quietAt(p)));
    }
    const int brightCount = static_cast<int>(area / 1000.0 * 0.06 * style.starDensity) + 3;
    int placed = 0;
    // Positions near text are thrown away and drawn again. The limit on tries ends the loop even
    // if the areas leave hardly any room, at the price of fewer bright stars.
    for (int tries = 0; placed < brightCount && tries < 5000; ++tries) {
        const Vec2 p{rng.range(8, w - 8), rng.range(8, h - 8)};
        const Vec2 screen{p.x / w * 800.0, p.y / h * 600.0};
        if (style.keepTextClear && nearText(screen, 12.0)) {
            continue;
        }
        const Col c = starColour(rng);
        const double strength = rng.range(0.5, 1.0);
        drawStar(canvas, p, rng.range(0.8, 1.1), c, 2.0 + 2.5 * strength);
        drawFlare(canvas, p, c, strength * 0.55, rng.range(7.0, 15.0));
        ++placed;
    }
}

// A small ringed planet's ring, lit from the upper left: `farHalf` draws the half behind the globe
// (drawn before it), otherwise the half in front (drawn after it).
void drawRing(Canvas& canvas, Vec2 centre, double radius, double tilt, bool farHalf)
{
    const double reach = radius * 2.2;
    forSamples(canvas, centre.x - reach, centre.y - reach, centre.x + reach, centre.y + reach,
               [&](Pixel& px, Vec2 p) {
                   // Turning back by the tilt lets the rest treat the ring as level, with the far
                   // half at negative y.
                   const Vec2 q = rotated(p - centre, -tilt);
                   const bool isFar = q.y < 0.0;
                   if (isFar != farHalf) {
                       return;
                   }
                   // The ring plane seen at a slant: an ellipse squashed to a fifth of its height.
                   const double r = length({q.x, q.y * 4.6}) / radius;
                   // With a radius of 40 the ring reaches from 54 to 82 pixels sideways, leaving a
                   // gap around the globe.
                   if (r < 1.35 || r > 2.05) {
                       return;
                   }
                   const double bands = 0.55 + 0.45 * std::sin(r * 38.0) * std::sin(r * 11.0 + 1.0);
                   // Both rims fade over 0.07 of a radius, which smooths them even on a canvas
                   // with one sample per pixel.
                   const double edge = smoothstep(1.35, 1.42, r) * (1.0 - smoothstep(1.98, 2.05, r));
                   // A narrow dark division at 1.72 radii, where 85 % of the ring's cover is taken
                   // away.
                   const double gap = 1.0 - 0.85 * std::exp(-std::pow((r - 1.72) / 0.025, 2.0));
                   // Full light from one radius to the left onwards, 0.55 from one radius to the
                   // right.
                   const double lit = 0.55 + 0.45 * clamp01(-q.x / (radius * 2.0) + 0.5);
                   const Col c = Col{0.85, 0.72, 0.55} * (lit * bands);
                   blendOver(px, c, 0.8 * edge * gap);
               });
}

void drawPlanet(Canvas& canvas, Vec2 centre, double radius)
{
    // The cloud bands below are turned by 0.32, the negative of this, so that they run parallel to
    // the ring; the two values must change together.
    const double tilt = -0.32;
    // Far half, globe, near half: this order makes the ring pass behind and then in front of the
    // planet.
    drawRing(canvas, centre, radius, tilt, true);
    const double reach = radius + 6.0;
    const Vec3 sun = normalized({-0.7, -0.5, 0.5});
    forSamples(canvas, centre.x - reach, centre.y - reach, centre.x + reach, centre.y + reach,
               [&](Pixel& px, Vec2 p) {
                   const Vec2 d = (p - centre) * (1.0 / radius);
                   const double r = length(d);
                   // A thin blue atmosphere glows just beyond the limb on the lit side.
                   if (r >= 1.0) {
                       // With a radius of 40, one pixel outside the limb leaves exp(-0.7), about
                       // half, so the glow fades within a few pixels. The clamp removes it on the
                       // side turned away from the light.
                       const double glow = std::exp(-(r - 1.0) * 28.0) * clamp01(0.3 - d.x * 0.7 - d.y * 0.4);
                       addLight(px, Col{0.25, 0.5, 1.0} * (glow * 0.35));
                   }
                   // Smooths the limb without extra samples: a sample exactly on it is half
                   // covered, one half a sample further in is fully covered. The background is
                   // drawn at ss 1 and depends on this.
                   const double coverage = clamp01((1.0 - r) * radius * canvas.ss + 0.5);
                   if (coverage <= 0.0) {
                       return;
                   }
                   // The height of a unit sphere above the disc: r = 0.6 gives z = 0.8. The limit
                   // at 0 covers samples barely outside the limb, where the root would be of a
                   // negative number.
                   const double z = std::sqrt(std::max(0.0, 1.0 - r * r));
                   const Vec3 n{d.x, d.y, z};
                   const double light = std::max(0.0, dot(n, sun));
                   // Banded clouds, bent by the tilt like a gas giant's.
                   const Vec2 bandPos = rotated(d, 0.32);
                   const double latitude = bandPos.y;
                   const double turbulence = fbm({bandPos.x * 3.0, latitude * 10.0}, 71u, 4);
                   // The noise shifts the phase of the bands by up to 4 radians, which makes their
                   // borders wavy.
                   const double bands = 0.5 + 0.5 * std::sin(latitude * 17.0 + turbulence * 4.0);
                   Col surface = mix(Col{0.2, 0.32, 0.55}, Col{0.45, 0.62, 0.8}, bands);
                   surface = mix(surface, Col{0.75, 0.8, 0.88}, std::pow(turbulence, 3.0) * 0.6);
                   const double rimGlow = std::pow(1.0 - z, 3.0) * light;
                   // The small constant keeps the night side just above black.
                   const Col c = surface * (0.03 + 0.95 * std::pow(light, 0.9)) +
                       Col{0.35, 0.55, 1.0} * (rimGlow * 0.6);
                   blendOver(px, c, coverage);
               });
    drawRing(canvas, centre, radius, tilt, false);
}

// A far spiral galaxy: a faint smudge that rewards a second look.
void drawGalaxy(Canvas& canvas, Vec2 centre, double size, double angle)
{
    const double reach = size * 1.6;
    forSamples(canvas, centre.x - reach, centre.y - reach, centre.x + reach, centre.y + reach,
               [&](Pixel& px, Vec2 p) {
                   Vec2 q = rotated(p - centre, -angle);
                   // Stretching y before measuring makes the round pattern appear flattened, as a
                   // disc seen at a slant.
                   q.y *= 2.4;
                   const double r = length(q) / size;
                   const double theta = std::atan2(q.y, q.x);
                   // Doubling the angle gives two arms, and the logarithm winds them into a
                   // spiral. The 0.05 keeps the logarithm finite at the centre, and the cube
                   // narrows the arms.
                   const double arms =
                       std::pow(0.5 + 0.5 * std::cos(2.0 * theta - 5.5 * std::log(r + 0.05)), 3.0);
                   const double body = std::exp(-r * 3.2);
                   const double core = std::exp(-r * r * 60.0);
                   const double v = body * (0.25 + 0.75 * arms) * 0.22 + core * 0.55;
                   addLight(px, mix(Col{0.55, 0.65, 1.0}, Col{1.0, 0.9, 0.75}, clamp01(core * 2.0)) * v);
               });
}

// ---------------------------------------------------------------------------------------------
// Output

bool save(const sf::Image& image, const std::string& path)
{
    // SFML picks the file format from the extension, so the path decides between JPEG and PNG. The
    // folder must already exist.
    if (!image.saveToFile(path)) {
        std::cerr << "Could not write " << path << "\n";
        return false;
    }
    std::cout << "Wrote " << path << " (" << image.getSize().x << " x " << image.getSize().y << ")\n";
    return true;
}

// Low byte first, as icon files require on any machine: 256 is written as 0, 1.
void putLe16(std::vector<char>& out, unsigned v)
{
    out.push_back(static_cast<char>(v & 0xFFu));
    out.push_back(static_cast<char>((v >> 8) & 0xFFu));
}

// The low half goes first as well, so 22 becomes 22, 0, 0, 0.
void putLe32(std::vector<char>& out, std::uint32_t v)
{
    putLe16(out, v & 0xFFFFu);
    putLe16(out, v >> 16);
}

// A Windows icon file holding the PNG as it is, which Windows has read since Vista; a width byte
// of 0 means 256.
bool writeIco(const std::string& pngPath, const std::string& icoPath, unsigned width, unsigned height)
{
    std::ifstream in(pngPath, std::ios::binary);
    const std::vector<char> png{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A file that did not open has failed without reaching its end, which is what this catches.
    if (!in && !in.eof()) {
        std::cerr << "Could not read " << pngPath << "\n";
        return false;
    }
    std::vector<char> ico;
    putLe16(ico, 0); // reserved
    putLe16(ico, 1); // an icon, not a cursor
    putLe16(ico, 1); // one image
    ico.push_back(static_cast<char>(width >= 256 ? 0 : width));
    ico.push_back(static_cast<char>(height >= 256 ? 0 : height));
    ico.push_back(0); // no palette
    ico.push_back(0); // reserved
    putLe16(ico, 1);  // colour planes
    putLe16(ico, 32); // bits per pixel
    putLe32(ico, static_cast<std::uint32_t>(png.size()));
    putLe32(ico, 6 + 16); // the image follows the directory and its one entry
    ico.insert(ico.end(), png.begin(), png.end());

    std::ofstream out(icoPath, std::ios::binary);
    out.write(ico.data(), static_cast<std::streamsize>(ico.size()));
    if (!out) {
        std::cerr << "Could not write " << icoPath << "\n";
        return false;
    }
    std::cout << "Wrote " << icoPath << " (" << ico.size() << " bytes)\n";
    return true;
}

sf::Image makeBackground()
{
    // One sample per pixel is enough: stars are integrated over their cells, and planet and ring
    // soften their own edges. The planet comes last, so it covers the stars behind it.
    Canvas canvas = makeCanvas(800, 600, 1);
    drawSky(canvas, SkyStyle{});
    drawGalaxy(canvas, {130.0, 330.0}, 38.0, 0.5);
    drawPlanet(canvas, {705.0, 190.0}, 40.0);
    return toImage(canvas);
}

using ShipPainter = void (*)(Canvas&, const Placement&);

sf::Image makeShip(ShipPainter paintShip)
{
    // At scale 1 around (100, 100) the ship's frame of -100 to 100 fills the picture exactly. The
    // canvas is never given a background, so all around the ship stays transparent.
    Canvas canvas = makeCanvas(200, 200, 4);
    paintShip(canvas, Placement{{100.0, 100.0}, 1.0, 0.0});
    return toImage(canvas);
}

sf::Image makeIcon()
{
    const int w = 256;
    const int h = 160;
    Canvas canvas = makeCanvas(w, h, 4);
    SkyStyle sky;
    sky.seed = 7;
    sky.starDensity = 1.6;
    sky.nebula = 1.4;
    sky.keepTextClear = false;
    // In layout units: on this canvas the focus lands at (300 / 800 * 256, 300 / 600 * 160) = (96,
    // 80).
    sky.nebulaFocus = {300.0, 300.0};
    drawSky(canvas, sky);
    drawPlanet(canvas, {214.0, 34.0}, 18.0);
    // The ship at full thrust, trailing long plumes across the frame.
    const Placement ship{{132.0, 84.0}, 0.7, -1.1};
    // The turn of -1.1 points the nose to the lower right. These plumes are 110 * 0.7 = 77 pixels
    // long and go first, so the ship and its own short flames lie over their roots.
    for (double side : {-1.0, 1.0}) {
        drawFlame(canvas, ship, {side * 20.0, -66.0}, 8.0, 110.0, {0.75, 1.0, 1.0}, {0.1, 0.45, 1.0});
    }
    drawQuill(canvas, ship);

    // Rounded corners, with a thin light rim so the icon stands out on a dark desktop.
    const double corner = 18.0;
    forSamples(canvas, 0, 0, w, h, [&](Pixel& px, Vec2 p) {
        // The nearest point of a rectangle set in by the corner radius; the distance from it, less
        // that radius, is the distance to the rounded frame. For p = (2, 2) that is 22.6 - 18 =
        // 4.6, outside, so the corner is cleared.
        const Vec2 inner{std::clamp(p.x, corner, w - corner), std::clamp(p.y, corner, h - corner)};
        const double d = length(p - inner) - corner; // < 0 inside the rounded frame
        const double edge = std::min({p.x, p.y, w - p.x, h - p.y});
        // Deep inside, p is its own nearest point and d stays at -18, so the plain distance to the
        // border takes over there.
        const double toRim = d > -corner ? -d : edge;
        if (d > 0.0) {
            px = Pixel{};
            return;
        }
        if (toRim < 2.0) {
            // The rim's strength falls from 0.7 at the border to 0.15 two pixels in.
            blendOver(px, Col{0.45, 0.8, 1.0}, 0.55 * (1.0 - toRim / 2.0) + 0.15);
        }
    });
    return toImage(canvas);
}

} // namespace

// Writes everything below the current directory and returns 1 if any picture or the icon failed.
int main()
{
    std::filesystem::create_directories("Textures");
    bool ok = save(makeBackground(), "Textures/background.jpg");
    const ShipPainter ships[] = {drawQuill, drawHammer, drawMantis, drawHalo};
    // The position in the list names the file, so drawQuill makes 1.png and drawHalo 4.png;
    // reordering the list swaps the ships' pictures.
    for (int i = 0; i < 4; ++i) {
        // save stands to the left of &&, so the remaining pictures are still written after one has
        // failed.
        ok = save(makeShip(ships[i]), "Textures/" + std::to_string(i + 1) + ".png") && ok;
    }
    const sf::Image icon = makeIcon();
    ok = save(icon, "starquill.png") && ok;
    // Here `ok` comes first on purpose: the icon is built from the PNG just saved, so it is
    // skipped after any failure.
    ok = ok && writeIco("starquill.png", "starquill.ico", icon.getSize().x, icon.getSize().y);
    return ok ? 0 : 1;
}
