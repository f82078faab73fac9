{{#ADD}}#define FORWARD_ADD
{{/ADD}}{{#LIGHTMAP}}#define LIGHTMAP_ON
{{/LIGHTMAP}}{{#NOLIGHT}}#define UNLIT
{{/NOLIGHT}}
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
attribute vec4 _glesMultiTexCoord0;
{{#LIGHTMAP}}attribute vec4 _glesMultiTexCoord1;
uniform vec4 ilvar_LightmapST;
{{/LIGHTMAP}}{{#BUMP}}attribute vec4 _glesTANGENT;
{{/BUMP}}{{#DETAILS}}attribute vec4 _glesColor;
uniform vec4 _WaveAndDistance;
uniform vec4 _CameraPosition;
varying vec4 v_color;
{{/DETAILS}}{{#BILLBOARD}}attribute vec4 _glesTANGENT;
uniform vec4 _CameraRight;
uniform vec4 _CameraUp;
{{/BILLBOARD}}{{#SPLAT}}uniform vec4 _Splat0_ST;
uniform vec4 _Splat1_ST;
uniform vec4 _Splat2_ST;
uniform vec4 _Splat3_ST;
varying vec4 v_splat01;
varying vec4 v_splat23;
{{/SPLAT}}uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform vec4 _MainTex_ST;
{{#BUMP}}uniform vec4 _BumpMap_ST;
{{/BUMP}}{{#DETAIL}}uniform vec4 _Detail_ST;
{{/DETAIL}}{{#ILLUM}}uniform vec4 _Illum_ST;
{{/ILLUM}}
varying vec4 v_uv;
varying vec2 v_uv2;
varying vec3 v_worldPos;
varying vec3 v_worldNormal;
{{#BUMP}}varying vec3 v_worldTangent;
varying vec3 v_worldBinormal;
{{/BUMP}}{{#LIGHTMAP}}varying vec2 v_lightmapUV;
{{/LIGHTMAP}}#if defined(SHADOWS_SCREEN) || defined(SHADOWS_DEPTH)
uniform mat4 _World2Shadow;
varying highp vec4 v_shadowCoord;
#endif
{{^BUMP}}#ifndef FORWARD_ADD
// The ambient and the lights folded into spherical harmonics, at the vertex's world-space normal:
// they vary slowly over a surface, and a face's pixels need not each evaluate them.
uniform highp vec4 ilvar_SHAr;
uniform highp vec4 ilvar_SHAg;
uniform highp vec4 ilvar_SHAb;
uniform highp vec4 ilvar_SHBr;
uniform highp vec4 ilvar_SHBg;
uniform highp vec4 ilvar_SHBb;
uniform highp vec4 ilvar_SHC;
varying mediump vec3 v_sh;

vec3 EvaluateSH(vec3 n)
{
    vec4 n1 = vec4(n, 1.0);
    vec3 c = vec3(dot(ilvar_SHAr, n1), dot(ilvar_SHAg, n1), dot(ilvar_SHAb, n1));
    vec4 quad = n.xyzz * n.yzzx;
    c += vec3(dot(ilvar_SHBr, quad), dot(ilvar_SHBg, quad), dot(ilvar_SHBb, quad));
    c += ilvar_SHC.rgb * (n.x * n.x - n.y * n.y);
    return c;
}
#endif
{{/BUMP}}#ifdef VERTEXLIGHT_ON
// Up to four point lights lit per vertex in the base pass: world positions by component, the
// attenuation factor 25 / range^2 and the colour at twice its intensity (0 for unused slots).
uniform highp vec4 ilvar_4LightPosX0;
uniform highp vec4 ilvar_4LightPosY0;
uniform highp vec4 ilvar_4LightPosZ0;
uniform highp vec4 ilvar_4LightAtten0;
uniform lowp vec4 ilvar_LightColor0;
uniform lowp vec4 ilvar_LightColor1;
uniform lowp vec4 ilvar_LightColor2;
uniform lowp vec4 ilvar_LightColor3;
varying lowp vec3 v_vertexLight;

vec3 ShadeFourPointLights(vec3 position, vec3 normal)
{
    highp vec4 toLightX = ilvar_4LightPosX0 - position.x;
    highp vec4 toLightY = ilvar_4LightPosY0 - position.y;
    highp vec4 toLightZ = ilvar_4LightPosZ0 - position.z;
    highp vec4 lengthSq = toLightX * toLightX + toLightY * toLightY + toLightZ * toLightZ;
    highp vec4 nDotL = toLightX * normal.x + toLightY * normal.y + toLightZ * normal.z;
    nDotL = max(vec4(0.0), nDotL * inversesqrt(max(lengthSq, vec4(0.000001))));
    highp vec4 diffuse = nDotL / (1.0 + lengthSq * ilvar_4LightAtten0);
    return ilvar_LightColor0.rgb * diffuse.x + ilvar_LightColor1.rgb * diffuse.y + ilvar_LightColor2.rgb * diffuse.z +
           ilvar_LightColor3.rgb * diffuse.w;
}
#endif

void main()
{
    vec4 vertex = _glesVertex;
{{#BILLBOARD}}    // The quad opens around its base point, facing the camera and kept upright.
    vertex.xyz += _CameraRight.xyz * _glesTANGENT.x + _CameraUp.xyz * _glesTANGENT.y;
{{/BILLBOARD}}{{#WAVING}}    // Blades sway with the wave; their roots (vertex alpha 0) stay put.
    // The wave phase counts cycles (it grows by 0.025 a second at the default strength): twenty
    // of them to a unit of phase, the position shifting the wave across the field; fract keeps
    // the angle small however long the game runs.
    float wave = _WaveAndDistance.x * 20.0 + (vertex.x + vertex.z) * _WaveAndDistance.y;
    float sway = 0.7 * sin(6.2831853 * fract(wave)) + 0.3 * sin(6.2831853 * fract(wave * 1.6 + 0.3));
    vertex.xz += vec2(sway, sway * 0.5) * (_WaveAndDistance.z * 0.05 * _glesColor.a);
{{/WAVING}}    gl_Position = glstate_matrix_mvp * vertex;
    v_uv.xy = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
    v_uv.zw = _glesMultiTexCoord0.xy;
    v_uv2 = _glesMultiTexCoord0.xy;
{{#BUMP}}    v_uv.zw = _glesMultiTexCoord0.xy * _BumpMap_ST.xy + _BumpMap_ST.zw;
{{/BUMP}}{{#DETAIL}}    v_uv2 = _glesMultiTexCoord0.xy * _Detail_ST.xy + _Detail_ST.zw;
{{/DETAIL}}{{#ILLUM}}    v_uv2 = _glesMultiTexCoord0.xy * _Illum_ST.xy + _Illum_ST.zw;
{{/ILLUM}}    v_worldPos = (_Object2World * vertex).xyz;
{{#DETAILS}}    // Details fade out towards the view distance (squared distances, relative to the terrain).
    vec3 fromCamera = vertex.xyz - _CameraPosition.xyz;
    float fade = clamp((_WaveAndDistance.w - dot(fromCamera, fromCamera)) * _CameraPosition.w * 4.0, 0.0, 1.0);
    v_color = vec4(_glesColor.rgb, fade);
{{/DETAILS}}{{#SPLAT}}    vec2 terrainUV = _glesMultiTexCoord0.xy;
    v_splat01 = vec4(terrainUV * _Splat0_ST.xy + _Splat0_ST.zw, terrainUV * _Splat1_ST.xy + _Splat1_ST.zw);
    v_splat23 = vec4(terrainUV * _Splat2_ST.xy + _Splat2_ST.zw, terrainUV * _Splat3_ST.xy + _Splat3_ST.zw);
{{/SPLAT}}
    mat3 toWorld = mat3(_Object2World[0].xyz, _Object2World[1].xyz, _Object2World[2].xyz);
    v_worldNormal = toWorld * _glesNormal;
{{#BUMP}}    v_worldTangent = toWorld * _glesTANGENT.xyz;
    v_worldBinormal = cross(normalize(v_worldNormal), normalize(v_worldTangent)) * _glesTANGENT.w;
{{/BUMP}}{{#LIGHTMAP}}    v_lightmapUV = _glesMultiTexCoord1.xy * ilvar_LightmapST.xy + ilvar_LightmapST.zw;
{{/LIGHTMAP}}#if defined(SHADOWS_SCREEN) || defined(SHADOWS_DEPTH)
    v_shadowCoord = _World2Shadow * vec4(v_worldPos, 1.0);
#endif
#ifdef VERTEXLIGHT_ON
    v_vertexLight = ShadeFourPointLights(v_worldPos, normalize(v_worldNormal));
#endif
{{^BUMP}}#ifndef FORWARD_ADD
    v_sh = EvaluateSH(normalize(v_worldNormal));
#endif
{{/BUMP}}}
#endif

#ifdef FRAGMENT
precision mediump float;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _WorldSpaceCameraPos;
uniform lowp vec4 _LightColor0;
{{#SPEC}}uniform lowp vec4 _SpecColor;
uniform mediump float _Shininess;
{{/SPEC}}{{#BUMP}}uniform sampler2D _BumpMap;
{{/BUMP}}{{#PARALLAX}}uniform sampler2D _ParallaxMap;
uniform mediump float _Parallax;
{{/PARALLAX}}{{#DETAIL}}uniform sampler2D _Detail;
{{/DETAIL}}{{#ILLUM}}uniform sampler2D _Illum;
{{/ILLUM}}{{#REFLECT}}uniform samplerCube _Cube;
uniform lowp vec4 _ReflectColor;
{{/REFLECT}}{{#CUTOUT}}uniform lowp float _Cutoff;
{{/CUTOUT}}{{#LIGHTMAP}}uniform sampler2D ilvar_Lightmap;
#ifdef DIRLIGHTMAP_ON
uniform sampler2D ilvar_LightmapInd;
#endif
{{/LIGHTMAP}}{{#SPLAT}}uniform sampler2D _Control;
uniform sampler2D _Splat0;
uniform sampler2D _Splat1;
uniform sampler2D _Splat2;
uniform sampler2D _Splat3;
varying highp vec4 v_splat01;
varying highp vec4 v_splat23;
{{/SPLAT}}{{#DETAILS}}varying lowp vec4 v_color;
{{/DETAILS}}{{^BUMP}}#ifndef FORWARD_ADD
varying mediump vec3 v_sh;
#endif
{{/BUMP}}{{#BUMP}}#ifndef FORWARD_ADD
uniform highp vec4 ilvar_SHAr;
uniform highp vec4 ilvar_SHAg;
uniform highp vec4 ilvar_SHAb;
uniform highp vec4 ilvar_SHBr;
uniform highp vec4 ilvar_SHBg;
uniform highp vec4 ilvar_SHBb;
uniform highp vec4 ilvar_SHC;
#endif
{{/BUMP}}#if defined(POINT) || defined(SPOT) || defined(POINT_COOKIE) || defined(DIRECTIONAL_COOKIE)
uniform highp mat4 _LightMatrix0;
uniform sampler2D _LightTextureB0;
#endif
#if defined(POINT)
uniform sampler2D _LightTexture0;
#endif
#if defined(SPOT) || defined(DIRECTIONAL_COOKIE)
uniform sampler2D _LightTexture0;
#endif
#if defined(POINT_COOKIE)
uniform samplerCube _LightTexture0;
#endif
#if defined(SHADOWS_SCREEN) || defined(SHADOWS_DEPTH)
uniform highp sampler2D _ShadowMapTexture;
varying highp vec4 v_shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp samplerCube _ShadowMapTexture;
uniform highp vec4 _LightPositionRange;
#endif
#if defined(SHADOWS_SCREEN) || defined(SHADOWS_DEPTH) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
uniform highp vec4 ilvar_ShadowFadeCenterAndType;
#endif

varying highp vec4 v_uv;
varying highp vec2 v_uv2;
varying highp vec3 v_worldPos;
varying mediump vec3 v_worldNormal;
{{#BUMP}}varying mediump vec3 v_worldTangent;
varying mediump vec3 v_worldBinormal;
{{/BUMP}}{{#LIGHTMAP}}varying highp vec2 v_lightmapUV;
{{/LIGHTMAP}}#ifdef VERTEXLIGHT_ON
varying lowp vec3 v_vertexLight;
#endif

{{#BUMP}}#ifndef FORWARD_ADD
// The ambient and the lights folded into spherical harmonics, at the bumped world-space normal.
vec3 EvaluateSH(vec3 n)
{
    vec4 n1 = vec4(n, 1.0);
    vec3 c = vec3(dot(ilvar_SHAr, n1), dot(ilvar_SHAg, n1), dot(ilvar_SHAb, n1));
    vec4 quad = n.xyzz * n.yzzx;
    c += vec3(dot(ilvar_SHBr, quad), dot(ilvar_SHBg, quad), dot(ilvar_SHBb, quad));
    c += ilvar_SHC.rgb * (n.x * n.x - n.y * n.y);
    return c;
}
#endif
{{/BUMP}}
#ifdef RECEIVES_SHADOWS
// 1 where the light reaches the surface, the shadow's darkness (1 - strength) where a caster is in
// front of it in the light's map; faded out toward the shadow distance.
float ShadowAttenuation()
{
    float shadow = 1.0;
#ifdef SHADOWS_CUBE
    highp vec3 fromLight = v_worldPos - _LightPositionRange.xyz;
    highp vec4 encoded = textureCube(_ShadowMapTexture, fromLight);
    highp float stored = dot(encoded, vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    shadow = stored < length(fromLight) * _LightPositionRange.w * 0.97 ? _LightShadowData.x : 1.0;
#else
    highp vec3 coord = v_shadowCoord.xyz / v_shadowCoord.w;
    highp float stored = texture2D(_ShadowMapTexture, coord.xy).r;
    shadow = stored < coord.z ? _LightShadowData.x : 1.0;
#endif
    highp float fade = clamp(distance(v_worldPos, ilvar_ShadowFadeCenterAndType.xyz) * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
    return mix(shadow, 1.0, fade);
}
#endif

// Light reaching the surface, 0 to 1: distance fall-off, cookie and shadows.
float LightAttenuation()
{
    float atten = 1.0;
#if defined(POINT)
    highp vec3 lightCoord = (_LightMatrix0 * vec4(v_worldPos, 1.0)).xyz;
    atten = texture2D(_LightTexture0, vec2(dot(lightCoord, lightCoord))).a;
#elif defined(SPOT)
    highp vec4 lightCoord = _LightMatrix0 * vec4(v_worldPos, 1.0);
    atten = lightCoord.z > 0.0 ? texture2D(_LightTexture0, lightCoord.xy / lightCoord.w + 0.5).a : 0.0;
    atten *= texture2D(_LightTextureB0, vec2(dot(lightCoord.xyz, lightCoord.xyz))).a;
#elif defined(POINT_COOKIE)
    highp vec3 lightCoord = (_LightMatrix0 * vec4(v_worldPos, 1.0)).xyz;
    atten = texture2D(_LightTextureB0, vec2(dot(lightCoord, lightCoord))).a * textureCube(_LightTexture0, lightCoord).a;
#elif defined(DIRECTIONAL_COOKIE)
    highp vec2 lightCoord = (_LightMatrix0 * vec4(v_worldPos, 1.0)).xy;
    atten = texture2D(_LightTexture0, lightCoord).a;
#endif
#ifdef RECEIVES_SHADOWS
    atten *= ShadowAttenuation();
#endif
    return atten;
}

void main()
{
    highp vec3 viewDir = normalize(_WorldSpaceCameraPos.xyz - v_worldPos);
    vec2 uv = v_uv.xy;
    vec2 bumpUV = v_uv.zw;
{{#BUMP}}    mediump vec3 tangent = normalize(v_worldTangent);
    mediump vec3 binormal = normalize(v_worldBinormal);
    mediump vec3 normal0 = normalize(v_worldNormal);
{{/BUMP}}{{#PARALLAX}}    // Steps the texture coordinates along the view direction by the height under them.
    mediump vec3 viewTangent = vec3(dot(viewDir, tangent), dot(viewDir, binormal), dot(viewDir, normal0));
    float height = texture2D(_ParallaxMap, bumpUV).a * _Parallax - _Parallax * 0.5;
    vec2 offset = height * viewTangent.xy / (viewTangent.z + 0.42);
    uv += offset;
    bumpUV += offset;
{{/PARALLAX}}    lowp vec4 tex = texture2D(_MainTex, uv);
    lowp vec3 albedo = tex.rgb * _Color.rgb;
    lowp float alpha = tex.a * _Color.a;
{{#SPLAT}}    // Four layers weighted by the control texture's channels; passes add up, so alpha stays 0.
    lowp vec4 control = texture2D(_Control, v_uv.zw);
    albedo = control.r * texture2D(_Splat0, v_splat01.xy).rgb + control.g * texture2D(_Splat1, v_splat01.zw).rgb +
             control.b * texture2D(_Splat2, v_splat23.xy).rgb + control.a * texture2D(_Splat3, v_splat23.zw).rgb;
    alpha = 0.0;
{{/SPLAT}}{{#DETAILS}}    albedo = tex.rgb * v_color.rgb;
    alpha = tex.a * v_color.a;
{{/DETAILS}}{{#DETAIL}}    albedo *= texture2D(_Detail, v_uv2).rgb * 2.0;
{{/DETAIL}}{{#CUTOUT}}    if (alpha < _Cutoff)
        discard;
{{/CUTOUT}}{{#BUMP}}    mediump vec3 tangentNormal = texture2D(_BumpMap, bumpUV).xyz * 2.0 - 1.0;
    mediump vec3 normal = normalize(tangent * tangentNormal.x + binormal * tangentNormal.y + normal0 * tangentNormal.z);
{{/BUMP}}{{^BUMP}}    mediump vec3 normal = normalize(v_worldNormal);
{{/BUMP}}
    vec3 color = vec3(0.0);
#ifndef UNLIT
#if defined(FORWARD_ADD) && !defined(DIRECTIONAL) && !defined(DIRECTIONAL_COOKIE)
    mediump vec3 lightDir = normalize(_WorldSpaceLightPos0.xyz - v_worldPos);
#else
    mediump vec3 lightDir = _WorldSpaceLightPos0.xyz;
#endif
    float atten = LightAttenuation();
#if defined(LIGHTMAP_ON) && !defined(FORWARD_ADD)
    // Lightmaps hold twice the light (0 to 2 in 8 bits); baked light replaces the main light.
    vec3 baked = 2.0 * texture2D(ilvar_Lightmap, v_lightmapUV).rgb;
#ifdef DIRLIGHTMAP_ON
    baked = mix(baked, 2.0 * texture2D(ilvar_LightmapInd, v_lightmapUV).rgb, 0.5 * (1.0 - normal.y));
#endif
#ifdef SHADOWS_SCREEN
    baked = min(baked, vec3(atten * 2.0));
#endif
    color = albedo * baked;
#else
    // Lambert (and Blinn-Phong) with the light colour at twice its value, as lights are set.
    float diffuse = max(0.0, dot(normal, lightDir));
    color = albedo * _LightColor0.rgb * (diffuse * atten * 2.0);
{{#SPEC}}    mediump vec3 halfDir = normalize(lightDir + viewDir);
    float specular = pow(max(0.0, dot(normal, halfDir)), _Shininess * 128.0) * tex.a;
    color += _LightColor0.rgb * _SpecColor.rgb * (specular * atten * 2.0);
    alpha += _LightColor0.a * _SpecColor.a * specular * atten;
{{/SPEC}}#ifndef FORWARD_ADD
{{#BUMP}}    color += albedo * EvaluateSH(normal);
{{/BUMP}}{{^BUMP}}    color += albedo * v_sh;
{{/BUMP}}#endif
#ifdef VERTEXLIGHT_ON
    color += albedo * v_vertexLight;
#endif
#endif
#endif
#ifndef FORWARD_ADD
{{#ILLUM}}    color += albedo * texture2D(_Illum, v_uv2).a;
{{/ILLUM}}{{#REFLECT}}    lowp vec3 reflection = textureCube(_Cube, reflect(-viewDir, normal)).rgb;
    color += reflection * _ReflectColor.rgb * tex.a;
{{/REFLECT}}#endif
#if defined(UNLIT) && !defined(FORWARD_ADD)
    color += albedo;
#endif
    gl_FragColor = vec4(color, alpha);
}
#endif
