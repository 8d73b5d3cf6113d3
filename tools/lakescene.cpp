/*
 * Paints a lakeside landscape from seeded noise and random shapes, coloured by a LakeLight
 * palette. paintLake() works on an enlarged canvas and passes it through the layers from back to
 * front: sky, clouds and shore first, then their mirror image as water, then ripples, bank,
 * figures and a darkened rim. The mirror step overwrites the rows below the waterline, so it must
 * run after the shore and before the foreground. The result is scaled down and given grain last.
 * Positions are fractions of the picture, which Canvas turns into pixels, so the composition
 * follows the requested size.
 */
#include "lakescene.h"

#include "noise.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace assets {

namespace {

// Painted this many times larger and scaled down at the end: thorough antialiasing for the
// thin trees, reeds and ripples, which are less than a pixel wide in the final picture.
constexpr int kOversample = 4;

// Where things are, as fractions of the picture height or width.
constexpr double kWaterline = 0.535;
// The sky's glow, the lit clouds and the bright ripples are all centred on this column and must
// move together.
constexpr double kGlowX = 0.68;

// Interpolates linearly: t = 0 gives a, t = 1 gives b. t is not clamped, so callers keep it
// between 0 and 1. Alpha is ignored and the result is opaque.
QColor mixColor(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

QColor withAlpha(QColor color, double alpha)
{
    // The clamp matters where the alpha is computed from a palette's strength, since QColor
    // accepts only 0 to 1 here.
    color.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

int toByte(double value)
{
    // Clamping comes after rounding: 256.4 becomes 256 and then 255. Without it, qRgb() would keep
    // just the low eight bits and turn a nearly white channel black.
    return std::clamp(static_cast<int>(std::lround(value)), 0, 255);
}

// Sizes are in enlarged pixels, not those of the final picture. x() scales by the width and y() by
// the height, so equal fractions are equal lengths only on a square canvas.
struct Canvas
{
    int width;
    int height;
    double x(double fraction) const { return fraction * width; }
    double y(double fraction) const { return fraction * height; }
};

void paintSky(QPainter& painter, const Canvas& canvas, const LakeLight& light)
{
    const double horizon = canvas.y(kWaterline);
    QLinearGradient sky(0.0, 0.0, 0.0, horizon);
    sky.setColorAt(0.0, light.skyTop);
    sky.setColorAt(0.55, light.skyMiddle);
    sky.setColorAt(1.0, light.skyHorizon);
    // The fill reaches one final pixel past the horizon, so the soft edge of the shore has sky
    // behind it and not the plain base fill.
    painter.fillRect(QRectF(0.0, 0.0, canvas.width, horizon + kOversample), sky);

    // The light from below the horizon: a wide, flat glow.
    painter.save();
    // With the origin on the waterline and the vertical axis squeezed to 0.42, the round gradient
    // becomes a flat ellipse. At a canvas width of 1000 it reaches 800 sideways but 336 upwards.
    // save() and restore() keep this transform from the later layers.
    painter.translate(canvas.x(kGlowX), horizon);
    painter.scale(1.0, 0.42);
    const double radius = canvas.x(0.8);
    QRadialGradient glow(QPointF(0.0, 0.0), radius);
    glow.setColorAt(0.0, withAlpha(light.glow, light.glowStrength));
    glow.setColorAt(0.35, withAlpha(light.glow, light.glowStrength * 0.45));
    // The outer stop keeps the glow's colour and drops just the alpha, so the fade does not drift
    // towards another hue.
    glow.setColorAt(1.0, withAlpha(light.glow, 0.0));
    // The rectangle ends at y = 0, the waterline, so the upper half of the ellipse is all that is
    // painted.
    painter.fillRect(QRectF(-radius, -radius, 2.0 * radius, radius), glow);
    painter.restore();
}

// Clouds come from warped fractal noise, stretched sideways like evening cloud banks, and
// are lit from below where the sun has gone down.
QImage cloudLayer(const Canvas& canvas, const LakeLight& light)
{
    QImage layer(canvas.width, canvas.height, QImage::Format_ARGB32_Premultiplied);
    // Pixels skipped below, and all rows under the waterline, rely on this fill to let the sky
    // show through.
    layer.fill(Qt::transparent);
    const int bottom = static_cast<int>(canvas.y(kWaterline));
    constexpr std::uint32_t seed = 1701;
    // One noise value shifts the coordinates at which another is read, which bends the cloud
    // shapes. The shift is larger sideways (0.9) than vertically (0.35).
    const auto density = [](double u, double v) {
        const double warp = fractalNoise(u * 0.8, v * 0.8, seed + 7, 3) - 0.5;
        return fractalNoise(u + 0.9 * warp, v + 0.35 * warp, seed, 5);
    };
    for (int y = 0; y < bottom; ++y) {
        auto* line = reinterpret_cast<QRgb*>(layer.scanLine(y));
        const double fy = (y + 0.5) / canvas.height;
        // Fewer clouds just above the horizon, so the glow shows there.
        const double band = smoothstep(kWaterline - 0.02, kWaterline - 0.2, fy);
        for (int x = 0; x < canvas.width; ++x) {
            const double fx = (x + 0.5) / canvas.width;
            // One noise unit spans about 24% of the width but 8% of the height, which gives the
            // long, flat banks.
            const double u = fx * 4.2;
            const double v = fy * 12.5;
            const double n = density(u, v);
            // Noise up to 0.4 is clear sky and from 0.6 full cloud. A tenth of the cover remains
            // even where band is 0: noise of 0.5 gives 0.5 there without the band, 0.05 with it.
            const double cover = smoothstep(0.4, 0.6, n) * (0.1 + 0.9 * band);
            if (cover <= 0.0)
                continue;
            // Denser above than below means the lower edge of a cloud: it catches the glow.
            const double underside = density(u, v - 0.18) - density(u, v + 0.18);
            const double dx = fx - kGlowX;
            const double dy = fy - kWaterline;
            // Falls off smoothly from 1 at the glow's centre, with separate widths for the two
            // directions because dx and dy are fractions of different lengths.
            const double nearGlow = std::exp(-(dx * dx / 0.09 + dy * dy / 0.05));
            // Far from the glow, a density difference of 0.1 gives 0.15 + 0.5 = 0.65, and 0.17
            // already gives full light. A negative difference, the upper side of a cloud, ends in
            // shade.
            const double lit = std::clamp(0.15 + underside * 5.0 + 0.6 * nearGlow, 0.0, 1.0);
            const QColor color = mixColor(light.cloudShade, light.cloudLit, lit);
            // Cover is at most 1, so even the thickest cloud stays at 93% and some sky shines
            // through.
            const double alpha = std::min(cover * 0.93, 1.0);
            // The format is premultiplied, so each colour channel must carry the alpha too: red
            // 200 at alpha 0.5 is stored as 100 with alpha 128. Storing 200 would make the blend
            // too bright.
            line[x] = qRgba(toByte(color.red() * alpha), toByte(color.green() * alpha),
                            toByte(color.blue() * alpha), toByte(255.0 * alpha));
        }
    }
    return layer;
}

// Heights are fractions of the picture height, while half widths are fractions of its width. With
// trees at 0 the size ranges and coniferShare have no effect.
struct TreeLineStyle
{
    std::uint64_t seed;
    double base;     // height of the canopy between the trees, as a fraction of the picture
    double baseWave; // how much that canopy rises and falls
    int trees;
    double minHeight, maxHeight;
    double minHalfWidth, maxHalfWidth;
    double coniferShare;
};

// The silhouette of a wooded shore: per column, how far it reaches above the waterline.
std::vector<double> treeLineProfile(int columns, const TreeLineStyle& style)
{
    std::vector<double> profile(static_cast<std::size_t>(columns));
    Random random(style.seed);
    const auto seed = static_cast<std::uint32_t>(style.seed);
    // The bare canopy comes first. Subtracting 0.5 centres the wave on base, so with noise from 0
    // to 1 the near wood (base 0.022, wave 0.03) runs from 0.007 to 0.037, plus up to 0.004 of
    // fine roughness.
    for (int x = 0; x < columns; ++x) {
        const double fx = (x + 0.5) / columns;
        profile[static_cast<std::size_t>(x)] =
            style.base + style.baseWave * (fractalNoise(fx * 5.0, 0.5, seed, 3) - 0.5) +
            0.004 * valueNoise(fx * 90.0, 3.5, seed + 1);
    }
    // Every tree takes four random values in a fixed order. Adding, removing or reordering a draw
    // changes all trees after it.
    for (int i = 0; i < style.trees; ++i) {
        // Centres may lie slightly outside the picture, so that trees are cut off by its edges
        // instead of stopping short of them.
        const double centre = random.uniform(-0.03, 1.03);
        const double height = random.uniform(style.minHeight, style.maxHeight);
        const double halfWidth = random.uniform(style.minHalfWidth, style.maxHalfWidth);
        const bool conifer = random.uniform(0.0, 1.0) < style.coniferShare;
        // Trees start a little below the mean canopy, so their thin outer edges usually sink into
        // it instead of forming steps.
        const double foot = style.base - 0.01;
        // The column range is limited to the picture. A tree wholly outside gives last < first or
        // no covered column, and so leaves the profile unchanged.
        const int first = std::max(0, static_cast<int>((centre - halfWidth) * columns));
        const int last = std::min(columns - 1, static_cast<int>((centre + halfWidth) * columns));
        for (int x = first; x <= last; ++x) {
            const double fx = (x + 0.5) / columns;
            // Distance from the trunk, 0 at the centre and 1 at the edge. Rounding the range to
            // whole columns can include one just outside, and the check below keeps the square
            // root from a negative argument.
            const double d = std::abs(fx - centre) / halfWidth;
            if (d >= 1.0)
                continue;
            double top;
            if (conifer) {
                // Tiers of branches: the outline steps in every few pixels.
                const double rise = height * (1.0 - d);
                // Five tiers per tree. For height 0.05 a tier is 0.01; at d = 0.25 the rise is
                // 0.0375, or 3.75 tiers, so a quarter of 0.75 tier, 0.001875, is taken off. The
                // cut drops back to zero at each whole tier, which makes the step.
                const double tier = height * 0.2;
                top = foot + rise - 0.25 * tier * (rise / tier - std::floor(rise / tier));
            } else {
                // A half ellipse roughened by noise to between 0.85 and 1.15 of its height. The
                // tree's index picks the noise row, so crowns differ from each other.
                top = foot + height * std::sqrt(1.0 - d * d) *
                                 (0.85 + 0.3 * valueNoise(fx * 160.0, i, seed + 2));
            }
            // Keeping the larger value merges overlapping trees and the canopy into one outline,
            // whatever order they come in.
            auto& column = profile[static_cast<std::size_t>(x)];
            column = std::max(column, top);
        }
    }
    return profile;
}

void paintTreeLine(QPainter& painter, const Canvas& canvas, const TreeLineStyle& style,
                   const QColor& color)
{
    const std::vector<double> profile = treeLineProfile(canvas.width, style);
    const double waterline = canvas.y(kWaterline);
    // The outline starts and ends one pixel below the waterline, so no sky shows between shore and
    // water. Heights are subtracted because y grows downwards.
    QPainterPath path(QPointF(0.0, waterline + 1.0));
    for (int x = 0; x < canvas.width; ++x)
        path.lineTo(x + 0.5, waterline - canvas.y(profile[static_cast<std::size_t>(x)]));
    path.lineTo(canvas.width, waterline + 1.0);
    path.closeSubpath();
    painter.fillPath(path, color);
}

// Drawn from far to near, each layer covering the one behind. The hills have no trees and are
// mixed 35% towards the horizon colour, which makes them look hazier than the woods.
void paintShore(QPainter& painter, const Canvas& canvas, const LakeLight& light)
{
    const TreeLineStyle hills{41, 0.06, 0.07, 0, 0.0, 0.0, 0.0, 0.0, 0.0};
    const TreeLineStyle farWood{43, 0.035, 0.035, 70, 0.02, 0.05, 0.008, 0.02, 0.6};
    const TreeLineStyle nearWood{47, 0.022, 0.03, 55, 0.03, 0.085, 0.01, 0.03, 0.55};
    paintTreeLine(painter, canvas, hills, mixColor(light.farHills, light.skyHorizon, 0.35));
    paintTreeLine(painter, canvas, farWood, light.farHills);
    paintTreeLine(painter, canvas, nearWood, light.nearTrees);
}

// The water mirrors everything above it, broken up sideways by the waves, which grow
// towards the viewer.
void paintReflection(QImage& image, const Canvas& canvas, const LakeLight& light)
{
    const QImage above = image.copy();
    const int top = static_cast<int>(canvas.y(kWaterline));
    constexpr std::uint32_t seed = 2203;
    for (int y = top; y < canvas.height; ++y) {
        // Runs from 0 at the far shore to just under 1 at the lower edge and drives the wave size,
        // tint and shade below.
        const double depth = static_cast<double>(y - top) / (canvas.height - top);
        // Row top shows row top - 1, row top + 10 shows row top - 11, and so on. The limit at 0
        // keeps the source inside the image if the waterline is moved down less far than the water
        // reaches.
        const int sourceY = std::max(0, top - 1 - (y - top));
        const auto* source = reinterpret_cast<const QRgb*>(above.constScanLine(sourceY));
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Perspective: rows of waves crowd together near the far shore.
        const double waveRow = 3.0 / (depth + 0.05);
        // Twice a wave value between -0.5 and 0.5 gives at most this shift either way: 0.8 final
        // pixels at the far shore, growing to nearly 5.8 at the front.
        const double amplitude = (0.8 + 5.0 * depth) * kOversample;
        const double tint = 0.22 + 0.3 * depth;
        const double shade = 0.88 - 0.22 * depth;
        for (int x = 0; x < canvas.width; ++x) {
            const double fx = (x + 0.5) / canvas.width;
            const double wave =
                fractalNoise(fx * (3.0 + 6.0 * (1.0 - depth)), waveRow, seed, 3) - 0.5;
            const int sourceX =
                std::clamp(static_cast<int>(x + 2.0 * wave * amplitude), 0, canvas.width - 1);
            const QRgb s = source[sourceX];
            // Blends towards the water colour, then darkens. A reflected 200 over water of 100
            // becomes (200 - 22) * 0.88 = 157 at the far shore, but about 98 at the lower edge,
            // where the water's own colour dominates.
            const auto channel = [&](int reflected, int water) {
                return toByte((reflected + (water - reflected) * tint) * shade);
            };
            line[x] =
                qRgb(channel(qRed(s), light.water.red()), channel(qGreen(s), light.water.green()),
                     channel(qBlue(s), light.water.blue()));
        }
    }
}

void paintRipples(QPainter& painter, const Canvas& canvas, const LakeLight& light)
{
    const double top = canvas.y(kWaterline);
    const double depthRange = canvas.height - top;
    // Both loops share this generator, so changing the number of seam lines also rearranges all
    // the ripples.
    Random random(3307);
    // A bright seam where the far shore meets the water.
    for (int i = 0; i < 26; ++i) {
        const double x = canvas.x(random.uniform(-0.05, 1.0));
        const double length = canvas.x(random.uniform(0.02, 0.09));
        painter.setPen(QPen(withAlpha(light.ripple, random.uniform(0.25, 0.6)), 0.45 * kOversample,
                            Qt::SolidLine, Qt::RoundCap));
        const double y = top + random.uniform(0.2, 1.2) * kOversample;
        painter.drawLine(QPointF(x, y), QPointF(x + length, y));
    }
    for (int i = 0; i < 170; ++i) {
        // The exponent crowds ripples towards the far shore: a draw of 0.5 gives a depth of 0.33.
        // Length and thickness grow with depth, which adds to the perspective.
        const double depth = std::pow(random.uniform(0.0, 1.0), 1.6);
        const double y = top + depth * depthRange;
        const double fx = random.uniform(-0.1, 1.0);
        const double length = canvas.x((0.01 + 0.1 * depth) * random.uniform(0.4, 1.4));
        const double width = (0.25 + 0.6 * depth) * kOversample * random.uniform(0.7, 1.3);
        // The glow's reflection: more and brighter highlights beneath it.
        const double underGlow = std::exp(-std::pow((fx - kGlowX) / 0.16, 2.0));
        // The chance of a highlight rises from 0.55 far from the glow to 0.95 right beneath it.
        const bool bright = random.uniform(0.0, 1.0) < 0.55 + 0.4 * underGlow;
        // Both branches draw exactly one random value, so a ripple that changes from bright to
        // dark does not disturb the ones after it.
        const QColor color =
            bright ? withAlpha(light.ripple, random.uniform(0.08, 0.25) + 0.35 * underGlow)
                   : withAlpha(light.ground, random.uniform(0.2, 0.45));
        painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(canvas.x(fx), y), QPointF(canvas.x(fx) + length, y));
    }
}

// The top of the foreground bank the figures stand on, as a fraction of the height.
double bankTop(double fx)
{
    // Rises to the right, from about 0.94 to 0.905, with small waves on top. The bank, the reeds
    // and the figures all take their ground from here, so a change moves them together.
    return 0.94 - 0.035 * fx + 0.012 * std::sin(fx * 9.0 + 0.7) +
           0.012 * (valueNoise(fx * 14.0, 0.5, 4409) - 0.5);
}

void paintBank(QPainter& painter, const Canvas& canvas, const LakeLight& light)
{
    QPainterPath bank(QPointF(0.0, canvas.height));
    // The curve is drawn as 80 straight pieces, enough for its slow waves.
    constexpr int steps = 80;
    for (int i = 0; i <= steps; ++i) {
        const double fx = static_cast<double>(i) / steps;
        bank.lineTo(canvas.x(fx), canvas.y(bankTop(fx)));
    }
    bank.lineTo(canvas.width, canvas.height);
    bank.closeSubpath();
    painter.fillPath(bank, light.ground);

    // Reeds at both ends frame the figures.
    Random random(5501);
    for (int i = 0; i < 34; ++i) {
        const bool left = i % 2 == 0;
        const double fx = left ? random.uniform(-0.02, 0.11) : random.uniform(0.9, 1.02);
        const double height = random.uniform(0.04, 0.13);
        // The added 0.012 tilts the reeds on average towards the middle of the picture; single
        // ones may still lean outwards.
        const double lean = random.uniform(-0.025, 0.025) + (left ? 0.012 : -0.012);
        // The foot is set 0.01 into the ground so that its round end does not show. Reeds beyond
        // the sides use the bank's height at the nearest edge.
        const QPointF foot(canvas.x(fx), canvas.y(bankTop(std::clamp(fx, 0.0, 1.0)) + 0.01));
        const QPointF tip(canvas.x(fx + lean),
                          canvas.y(bankTop(std::clamp(fx, 0.0, 1.0)) - height));
        // The control point has taken just a fifth of the lean at 60% of the height, so the reed
        // rises almost straight and bends near its tip.
        const QPointF bend(canvas.x(fx + lean * 0.2),
                           canvas.y(bankTop(std::clamp(fx, 0.0, 1.0)) - height * 0.6));
        QPainterPath reed(foot);
        reed.quadTo(bend, tip);
        painter.setPen(QPen(light.ground, random.uniform(0.5, 0.9) * kOversample, Qt::SolidLine,
                            Qt::RoundCap));
        // drawPath() would otherwise fill the area between the curve and its chord. The brush
        // stays off afterwards, so whatever paints next must set its own.
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(reed);
    }
}

// For the arms, 0 hangs down, 90 is level and more than 90 points upwards. child selects a larger
// head, shorter legs and shorter arms relative to the height.
struct Figure
{
    double x;                 // centre between the feet, fraction of the width
    double height;            // fraction of the picture height
    double leftArm, rightArm; // angle from hanging straight down, in degrees, outwards
    bool skirt;
    bool child;
};

// Left and right are as the viewer sees them, in canvas pixels.
struct Hands
{
    QPointF left, right;
};

// The caller must have set the brush, which colours the whole figure. The pen is left changed on
// return. The returned points let the caller join figures by the hand.
Hands paintFigure(QPainter& painter, const Canvas& canvas, const Figure& figure)
{
    // The figure's full height in pixels. Every measure below is a multiple of it, widths
    // included, so proportions hold at any size and aspect ratio.
    const double u = canvas.y(figure.height);
    const double cx = canvas.x(figure.x);
    // The soles lie slightly below the bank's edge; both have the same colour, so the figure looks
    // planted and not balanced on the outline.
    const double feet = canvas.y(bankTop(figure.x) + 0.012);
    const double headRadius = (figure.child ? 0.085 : 0.064) * u;
    // Placed so that the crown is exactly u above the feet.
    const QPointF head(cx, feet - u + headRadius);
    const double shoulders = head.y() + headRadius + 0.045 * u;
    const double shoulderHalf = (figure.child ? 0.1 : 0.118) * u;
    const double hips = feet - (figure.child ? 0.44 : 0.48) * u;
    const double hipHalf = 0.08 * u;

    painter.setPen(Qt::NoPen);
    painter.drawEllipse(head, headRadius * 0.92, headRadius);
    // The neck starts at the middle of the head and ends inside the torso, so the overlap leaves
    // no gap at either end.
    painter.drawRect(QRectF(cx - 0.028 * u, head.y(), 0.056 * u, shoulders - head.y() + 0.02 * u));

    QPainterPath torso(QPointF(cx - shoulderHalf, shoulders + 0.05 * u));
    torso.quadTo(cx - shoulderHalf, shoulders, cx - shoulderHalf + 0.05 * u, shoulders);
    torso.lineTo(cx + shoulderHalf - 0.05 * u, shoulders);
    torso.quadTo(cx + shoulderHalf, shoulders, cx + shoulderHalf, shoulders + 0.05 * u);
    torso.lineTo(cx + hipHalf, hips + 0.03 * u);
    torso.lineTo(cx - hipHalf, hips + 0.03 * u);
    torso.closeSubpath();
    painter.drawPath(torso);

    // Arms are thick strokes, which take the pen's colour, so the brush's colour is passed on to
    // them.
    const QColor color = painter.brush().color();
    if (figure.skirt) {
        QPainterPath skirt(QPointF(cx - hipHalf, hips - 0.06 * u));
        skirt.lineTo(cx + hipHalf, hips - 0.06 * u);
        skirt.lineTo(cx + 0.15 * u, feet - 0.27 * u);
        skirt.quadTo(cx, feet - 0.25 * u, cx - 0.15 * u, feet - 0.27 * u);
        skirt.closeSubpath();
        painter.drawPath(skirt);
    }
    // Legs taper from thigh to ankle and end in a small foot.
    const double thigh = (figure.skirt ? 0.05 : 0.085) * u;
    const double ankle = 0.04 * u;
    for (const double side : {-1.0, 1.0}) {
        const double hipX = cx + side * 0.045 * u;
        const double footX = cx + side * 0.075 * u;
        QPainterPath leg(QPointF(hipX - thigh / 2.0, hips));
        leg.lineTo(hipX + thigh / 2.0, hips);
        leg.lineTo(footX + ankle / 2.0, feet - 0.02 * u);
        leg.lineTo(footX + ankle / 2.0 + side * 0.035 * u, feet);
        leg.lineTo(footX - ankle / 2.0, feet);
        leg.closeSubpath();
        painter.drawPath(leg);
    }

    painter.setPen(QPen(color, 0.055 * u, Qt::SolidLine, Qt::RoundCap));
    Hands hands;
    for (const double side : {-1.0, 1.0}) {
        const double angle =
            (side < 0 ? figure.leftArm : figure.rightArm) * std::numbers::pi / 180.0;
        // The shoulder joint lies inside the torso, so the round end of the stroke blends into it.
        const QPointF shoulder(cx + side * (shoulderHalf - 0.03 * u), shoulders + 0.035 * u);
        const double length = (figure.child ? 0.33 : 0.38) * u;
        // Sine leads outwards on either side and cosine downwards. At 118 degrees with a length of
        // 0.38 u the hand is about 0.34 u out and, as the cosine is negative, 0.18 u above the
        // shoulder.
        const QPointF hand(shoulder.x() + side * std::sin(angle) * length,
                           shoulder.y() + std::cos(angle) * length);
        painter.drawLine(shoulder, hand);
        (side < 0 ? hands.left : hands.right) = hand;
    }
    return hands;
}

void paintFigures(QPainter& painter, const Canvas& canvas, const LakeLight& light)
{
    // Needed because paintBank() leaves the brush switched off and paintFigure() reads its colour
    // from it.
    painter.setBrush(light.ground);
    const Figure man{0.2, 0.25, 8.0, 10.0, false, false};
    const Figure woman{0.41, 0.225, 6.0, 28.0, true, false};
    const Figure child{0.535, 0.145, 32.0, 8.0, false, true};
    const Figure pointing{0.8, 0.245, 12.0, 118.0, false, false};
    paintFigure(painter, canvas, man);
    const Hands womanHands = paintFigure(painter, canvas, woman);
    const Hands childHands = paintFigure(painter, canvas, child);
    paintFigure(painter, canvas, pointing);
    // Mother and child hold hands.
    painter.setPen(QPen(light.ground, 0.045 * canvas.y(woman.height), Qt::SolidLine, Qt::RoundCap));
    // The line runs between the computed hands, so it still joins them after either figure is
    // moved or an arm angle is changed.
    painter.drawLine(womanHands.right, childHands.left);
}

void paintVignette(QPainter& painter, const Canvas& canvas)
{
    // The picture stays clear to 0.6 of the radius, 0.45 of its height from the centre, then
    // darkens to black at 70 of 255, about 27%. Past the radius the gradient keeps that last
    // value, so wide pictures have evenly dark sides.
    QRadialGradient vignette(QPointF(canvas.x(0.5), canvas.y(0.5)), canvas.y(0.75));
    vignette.setColorAt(0.0, QColor(0, 0, 0, 0));
    vignette.setColorAt(0.6, QColor(0, 0, 0, 0));
    vignette.setColorAt(1.0, QColor(0, 0, 0, 70));
    painter.fillRect(QRectF(0.0, 0.0, canvas.width, canvas.height), vignette);
}

// Film grain: a painting without it looks like a diagram, not like a photograph. Its
// strength also decides how large the start picture's file gets at the chosen quality, so
// it is tuned together with that size.
void addGrain(QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // One offset, up to 2.65 either way for values from 0 to 1, goes to all three
            // channels, so grain changes the brightness and hardly the hue. It depends on the
            // pixel's position alone, which keeps the picture repeatable.
            const double grain = (latticeValue(x, y, 6607) - 0.5) * 5.3;
            const QRgb p = line[x];
            line[x] =
                qRgb(toByte(qRed(p) + grain), toByte(qGreen(p) + grain), toByte(qBlue(p) + grain));
        }
    }
}

} // namespace

// The values are matched to LakeLight's members by position. Reordering members there would swap
// colours in all four palettes without a compile error.
LakeLight duskLight()
{
    return {QColor(0x2a, 0x1c, 0x5a),
            QColor(0x5e, 0x48, 0x9e),
            QColor(0x6c, 0x84, 0xc8),
            QColor(0xe6, 0xb8, 0xe0),
            0.75,
            QColor(0x3a, 0x2c, 0x6c),
            QColor(0xc8, 0xa8, 0xe6),
            QColor(0x3c, 0x38, 0x7a),
            QColor(0x1a, 0x14, 0x3a),
            QColor(0x22, 0x30, 0x70),
            QColor(0xd0, 0xd4, 0xf6),
            QColor(0x0c, 0x09, 0x1a)};
}

// Red is the strongest and blue the weakest channel in every colour, and the glow strength is the
// highest of the four palettes.
LakeLight goldenLight()
{
    return {QColor(0x6e, 0x3e, 0x0c),
            QColor(0xc0, 0x80, 0x1e),
            QColor(0xf2, 0xcc, 0x60),
            QColor(0xff, 0xf0, 0xb0),
            0.8,
            QColor(0x86, 0x52, 0x16),
            QColor(0xff, 0xe2, 0x8e),
            QColor(0x7a, 0x54, 0x1e),
            QColor(0x36, 0x22, 0x08),
            QColor(0x7a, 0x58, 0x16),
            QColor(0xff, 0xf2, 0xb0),
            QColor(0x1c, 0x10, 0x04)};
}

// Blue leads in every colour, and the glow is the weakest of the four palettes.
LakeLight nightLight()
{
    return {QColor(0x03, 0x07, 0x1a),
            QColor(0x0e, 0x20, 0x52),
            QColor(0x2c, 0x52, 0xa0),
            QColor(0x80, 0xa8, 0xee),
            0.65,
            QColor(0x0a, 0x14, 0x34),
            QColor(0x56, 0x78, 0xb8),
            QColor(0x16, 0x26, 0x52),
            QColor(0x05, 0x0b, 0x20),
            QColor(0x16, 0x2a, 0x62),
            QColor(0x9c, 0xbc, 0xf6),
            QColor(0x01, 0x03, 0x0a)};
}

// Red leads in every colour, down to the nearly black ground.
LakeLight alarmLight()
{
    return {QColor(0x36, 0x02, 0x08),
            QColor(0x8c, 0x0c, 0x14),
            QColor(0xea, 0x34, 0x26),
            QColor(0xff, 0xb4, 0x8c),
            0.75,
            QColor(0x4c, 0x08, 0x10),
            QColor(0xff, 0x82, 0x62),
            QColor(0x66, 0x12, 0x18),
            QColor(0x2a, 0x03, 0x06),
            QColor(0x6a, 0x0a, 0x12),
            QColor(0xff, 0xa8, 0x96),
            QColor(0x12, 0x00, 0x02)};
}

QImage paintLake(QSize size, const LakeLight& light)
{
    // Four times each side means sixteen times the pixels: 1000 by 600 is painted at 4000 by 2400,
    // about 38 MB at four bytes a pixel, so kOversample strongly affects time and memory.
    const Canvas canvas{size.width() * kOversample, size.height() * kOversample};
    QImage image(canvas.width, canvas.height, QImage::Format_RGB32);
    image.fill(light.skyTop);
    {
        // This block ends the painter before paintReflection() reads and writes the image's pixels
        // directly; a second painter then takes over for the foreground.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        paintSky(painter, canvas, light);
        painter.drawImage(0, 0, cloudLayer(canvas, light));
        paintShore(painter, canvas, light);
    }
    paintReflection(image, canvas, light);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        paintRipples(painter, canvas, light);
        paintBank(painter, canvas, light);
        paintFigures(painter, canvas, light);
        paintVignette(painter, canvas);
    }
    QImage picture = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Grain must follow the scaling, which averages neighbouring pixels and would smooth most of
    // it away.
    addGrain(picture);
    return picture;
}

} // namespace assets
