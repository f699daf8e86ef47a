#include "machining/RegisterMachiningClasses.hpp"

#include "machining/mcCompositeToolpath.hpp"
#include "machining/mcContourGroupToolpath.hpp"
#include "machining/mcMaterialBlock.hpp"
#include "machining/mcTool.hpp"
#include "machining/mcToolData.hpp"
#include "machining/mcToolpathDepths.hpp"
#include "machining/mcToolpathPosData.hpp"

#include <mutex>

void RegisterMachiningClasses()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        utClassRegistry& registry = utClassRegistry::Instance();
        registry.Register<mcToolData>();
        registry.Register<mcBallNoseTool>();
        registry.Register<mcEndMillTool>();
        registry.Register<mcVBitTool>();
        registry.Register<mcEngravingTool>();
        registry.Register<mcMaterialBlock>();
        registry.Register<mcToolpathPosData>();
        registry.Register<mcToolpath>();
        registry.Register<mcToolpathDepths>();
        registry.Register<mcContourGroupToolpath>();
        registry.Register<mcCompositeToolpath>();
    });
}
