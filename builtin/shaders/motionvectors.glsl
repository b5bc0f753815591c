// Motion vectors: the screen-space motion of each pixel since the last
// frame, in the 0..1 span of the screen. OBJECT_MOTION moves the object's
// vertices by its previous and current matrices; otherwise the pass covers
// the screen with a quad whose normals carry the camera-space corner
// points, and moves the point behind each pixel by the camera's matrices
// alone (OWN_DEPTH also writes that depth into the texture's own depth).
// The data tool puts the version line and the pass defines first.
#ifdef VERTEX
uniform highp mat4 velmo_ObjectToWorld;
uniform highp mat4 velmo_MatrixVP;
uniform highp mat4 _PreviousM;
uniform highp mat4 _PreviousVP;
uniform highp mat4 _NonJitteredVP;
uniform highp float _MotionVectorDepthBias;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec4 v_Current;
out highp vec4 v_Previous;
out highp vec3 v_Ray;
void main()
{
    highp vec4 world = velmo_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    gl_Position = velmo_MatrixVP * world;
#ifdef OBJECT_MOTION
    gl_Position.z += _MotionVectorDepthBias * gl_Position.w;
    v_Current = _NonJitteredVP * world;
    v_Previous = _PreviousVP * (_PreviousM * vec4(in_POSITION0.xyz, 1.0));
    v_Ray = vec3(0.0);
#else
    v_Current = vec4(0.0);
    v_Previous = vec4(0.0);
    v_Ray = in_NORMAL0;
#endif
}
#endif
#ifdef FRAGMENT
precision highp float;
layout(location = 0) out highp vec4 fragColor;
in highp vec4 v_Current;
in highp vec4 v_Previous;
in highp vec3 v_Ray;
#ifdef OBJECT_MOTION
uniform highp float _ForceNoMotion;
void main()
{
    highp vec2 motion = (v_Current.xy / v_Current.w - v_Previous.xy / v_Previous.w) * 0.5;
    fragColor = _ForceNoMotion > 0.0 ? vec4(0.0) : vec4(motion, 0.0, 1.0);
}
#else
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 velmo_CameraToWorld;
uniform highp mat4 _PreviousVP;
uniform highp mat4 _NonJitteredVP;
void main()
{
    highp float depth = texelFetch(_CameraDepthTexture, ivec2(gl_FragCoord.xy), 0).r;
    highp float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    highp vec3 cameraPoint = v_Ray * (eyeDepth / v_Ray.z);
    highp vec4 world = velmo_CameraToWorld * vec4(cameraPoint, 1.0);
    highp vec4 current = _NonJitteredVP * world;
    highp vec4 previous = _PreviousVP * world;
    fragColor = vec4((current.xy / current.w - previous.xy / previous.w) * 0.5, 0.0, 1.0);
#ifdef OWN_DEPTH
    gl_FragDepth = depth;
#endif
}
#endif
#endif
