// Field names of an observed pattern's background values that the background pane edits, and
// of its curves' styles.
#include "UiApi.h"

#include "QLObservedPattern.h"

namespace qlwui {
namespace {
CQLObservedPattern* Observed(CQLPattern& pattern) { return dynamic_cast<CQLObservedPattern*>(&pattern); }

// A number of one of the observed pattern's curve styles.
template <CQLCurveStyle CQLObservedPattern::*Style, float CQLCurveStyle::*Value>
bool CurveNumber(CQLPattern& pattern, std::string& value) {
  CQLObservedPattern* o = Observed(pattern);
  return o && (value = FieldNumber((o->*Style).*Value), true);
}

struct BackgroundFields {
  BackgroundFields() {
    using P = CQLPattern&;
    using V = std::string&;
    AddPatternField("HideBackground", [](P p, V v) {
      CQLObservedPattern* o = Observed(p);
      return o && (v = FieldFlag(o->m_subtractBackground != 0), true);
    });
    AddPatternField("PreviewSubtraction", [](P p, V v) {
      CQLObservedPattern* o = Observed(p);
      return o && (v = FieldFlag(o->m_previewSubtraction != 0), true);
    });
    AddPatternField("ControlPoints", [](P p, V v) {
      CQLObservedPattern* o = Observed(p);
      return o && (v = FieldNumber(static_cast<double>(o->m_controlPoints.size())), true);
    });
    // The line widths and marker sizes of the background, preview and smoothed curves.
    AddPatternField("BackgroundLineWidth", CurveNumber<&CQLObservedPattern::m_backgroundStyle, &CQLCurveStyle::lineWidth>);
    AddPatternField("PreviewLineWidth", CurveNumber<&CQLObservedPattern::m_extraStyle, &CQLCurveStyle::lineWidth>);
    AddPatternField("PreviewMarkerSize", CurveNumber<&CQLObservedPattern::m_extraStyle, &CQLCurveStyle::markerSize>);
    AddPatternField("SmoothedLineWidth", CurveNumber<&CQLObservedPattern::m_smoothedStyle, &CQLCurveStyle::lineWidth>);
    AddPatternField("SmoothedMarkerSize", CurveNumber<&CQLObservedPattern::m_smoothedStyle, &CQLCurveStyle::markerSize>);
  }
} g_backgroundFields;
}  // namespace
}  // namespace qlwui
