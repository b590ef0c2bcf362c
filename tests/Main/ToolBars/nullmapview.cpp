/*
 * Hands out factories with only mapView set; a non-null parent widget owns each view.
 */
#include "nullmapview.h"

#include "toolboxdlgeventimp.h"

std::shared_ptr<const ToolDialogFactories> NullMapToolFactories()
{
    auto factories = std::make_shared<ToolDialogFactories>();
    factories->mapView = [](QWidget* parent, int) -> IMapPageView* { return new NullMapView(parent); };
    return factories;
}
