#include "geometry/RegisterGeometryClasses.hpp"

#include "geometry/vdArcSpan.hpp"
#include "geometry/vdBezierSpan.hpp"
#include "geometry/vdContour.hpp"
#include "geometry/vdContourGroup.hpp"
#include "geometry/vdCurveInterpolator.hpp"
#include "geometry/vdLineSpan.hpp"
#include "geometry/vdSpan.hpp"
#include "geometry/veEntityGroup.hpp"

#include <mutex>

void RegisterGeometryClasses()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        utClassRegistry& registry = utClassRegistry::Instance();
        registry.Register<vdSpan>();
        registry.Register<vdLineSpan>();
        registry.Register<vdArcSpan>();
        registry.Register<vdBezierSpan>();
        registry.Register<vdContour>();
        registry.Register<vdContourGroup>();
        registry.Register<veEntityGroup>();
        registry.Register<vdCurveInterpolator>();
    });
}
