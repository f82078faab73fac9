{{#ALPHA}}    Tags { "Queue" = "Transparent" "IgnoreProjector" = "True" "RenderType" = "Transparent" }
{{/ALPHA}}{{#CUTOUT}}    Tags { "Queue" = "AlphaTest" "IgnoreProjector" = "True" "RenderType" = "TransparentCutout" }
{{/CUTOUT}}{{^ALPHA}}{{^CUTOUT}}    Tags { "RenderType" = "Opaque" {{#SPLAT}}"SplatCount" = "4" "Queue" = "Geometry-100" {{/SPLAT}}}
{{/CUTOUT}}{{/ALPHA}}
