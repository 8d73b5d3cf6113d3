#pragma once

#include <QColor>
#include <QImage>
#include <QSize>

namespace assets {

// The colours of one lighting of the lake. The scene itself never changes, only its light,
// so the program's pictures look like one place at different moments.
struct LakeLight
{
    QColor skyTop, skyMiddle, skyHorizon;
    QColor glow; // the light just above the horizon, behind the far shore
    double glowStrength;
    QColor cloudShade, cloudLit;
    QColor farHills, nearTrees;
    QColor water;  // what the water adds to the reflected sky
    QColor ripple; // highlights on the waves
    QColor ground; // foreground bank and figures
};

LakeLight duskLight();   // the picture shown at start
LakeLight goldenLight(); // lamp on
LakeLight nightLight();  // lamp off at night
LakeLight alarmLight();  // alarm

// Paints the lake at the given size. The layout is kept in fractions of the picture, so
// all sizes show the same scene.
QImage paintLake(QSize size, const LakeLight& light);

} // namespace assets
