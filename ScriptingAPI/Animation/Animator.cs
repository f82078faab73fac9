using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace IlvarEngine
{
    // The four inverse-kinematics goals of a human avatar.
    public enum AvatarIKGoal
    {
        LeftFoot = 0,
        RightFoot = 1,
        LeftHand = 2,
        RightHand = 3,
    }

    // A layer's current or next state, as the animator filled it.
    [StructLayout(LayoutKind.Sequential)]
    public struct AnimatorStateInfo
    {
        private int m_Name;
        private float m_NormalizedTime;
        private float m_Length;
        private int m_Tag;
        private int m_Loop;

        public int nameHash { get { return m_Name; } }
        public float normalizedTime { get { return m_NormalizedTime; } }
        public float length { get { return m_Length; } }
        public int tagHash { get { return m_Tag; } }
        public bool loop { get { return m_Loop != 0; } }

        public bool MatchesName(string name)
        {
            return Animator.StringToHash(name) == m_Name;
        }

        public bool MatchesTag(string tag)
        {
            return Animator.StringToHash(tag) == m_Tag;
        }
    }

    // A layer's running transition.
    [StructLayout(LayoutKind.Sequential)]
    public struct AnimatorTransitionInfo
    {
        private int m_Name;
        private int m_UserName;
        private float m_NormalizedTime;

        public int nameHash { get { return m_Name; } }
        public int userNameHash { get { return m_UserName; } }
        public float normalizedTime { get { return m_NormalizedTime; } }

        public bool MatchesName(string name)
        {
            return Animator.StringToHash(name) == m_Name;
        }

        public bool MatchesUserName(string name)
        {
            return Animator.StringToHash(name) == m_UserName;
        }
    }

    // One clip of a state's blend and its weight.
    [StructLayout(LayoutKind.Sequential)]
    public struct AnimationInfo
    {
        private AnimationClip m_Clip;
        private float m_Weight;

        public AnimationClip clip { get { return m_Clip; } }
        public float weight { get { return m_Weight; } }
    }

    // How much target matching pulls each position axis and the rotation.
    [StructLayout(LayoutKind.Sequential)]
    public struct MatchTargetWeightMask
    {
        private Vector3 m_PositionXYZWeight;
        private float m_RotationWeight;

        public MatchTargetWeightMask(Vector3 positionXYZWeight, float rotationWeight)
        {
            m_PositionXYZWeight = positionXYZWeight;
            m_RotationWeight = rotationWeight;
        }

        public Vector3 positionXYZWeight { get { return m_PositionXYZWeight; } set { m_PositionXYZWeight = value; } }
        public float rotationWeight { get { return m_RotationWeight; } set { m_RotationWeight = value; } }
    }

    // The controllers an animator plays.
    public class RuntimeAnimatorController : Object
    {
    }

    // The skeleton an animator drives, and for humanoids its human description.
    public sealed class Avatar : Object
    {
        public extern bool isValid
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern bool isHuman
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // The limits, in degrees, of the bone axis the muscle drives.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void SetMuscleMinMax(int muscleId, float min, float max);

        // 0 arm twist, 1 forearm twist, 2 upper-leg twist, 3 leg twist, 4 arm stretch, 5 leg
        // stretch, 6 feet spacing.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void SetParameter(int parameterId, float value);
    }

    // Plays an animator controller on an avatar. Parameters are reached by name or by the name's
    // hash (StringToHash); failures are warnings, shown while logWarnings is on.
    public sealed class Animator : Behaviour
    {
        public float GetFloat(string name) { return GetFloatString(name); }
        public float GetFloat(int id) { return GetFloatID(id); }
        public void SetFloat(string name, float value) { SetFloatString(name, value); }
        public void SetFloat(string name, float value, float dampTime, float deltaTime) { SetFloatStringDamp(name, value, dampTime, deltaTime); }
        public void SetFloat(int id, float value) { SetFloatID(id, value); }
        public void SetFloat(int id, float value, float dampTime, float deltaTime) { SetFloatIDDamp(id, value, dampTime, deltaTime); }
        public bool GetBool(string name) { return GetBoolString(name); }
        public bool GetBool(int id) { return GetBoolID(id); }
        public void SetBool(string name, bool value) { SetBoolString(name, value); }
        public void SetBool(int id, bool value) { SetBoolID(id, value); }
        public int GetInteger(string name) { return GetIntegerString(name); }
        public int GetInteger(int id) { return GetIntegerID(id); }
        public void SetInteger(string name, int value) { SetIntegerString(name, value); }
        public void SetInteger(int id, int value) { SetIntegerID(id, value); }
        public Vector3 GetVector(string name) { Vector3 value; GetVectorString(name, out value); return value; }
        public Vector3 GetVector(int id) { Vector3 value; GetVectorID(id, out value); return value; }
        public void SetVector(string name, Vector3 value) { SetVectorString(name, value); }
        public void SetVector(int id, Vector3 value) { SetVectorID(id, value); }
        public Quaternion GetQuaternion(string name) { Quaternion value; GetQuaternionString(name, out value); return value; }
        public Quaternion GetQuaternion(int id) { Quaternion value; GetQuaternionID(id, out value); return value; }
        public void SetQuaternion(string name, Quaternion value) { SetQuaternionString(name, value); }
        public void SetQuaternion(int id, Quaternion value) { SetQuaternionID(id, value); }
        public bool IsParameterControlledByCurve(string name) { return IsParameterControlledByCurveString(name); }
        public bool IsParameterControlledByCurve(int id) { return IsParameterControlledByCurveID(id); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern float GetFloatString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern float GetFloatID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetFloatString(string name, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetFloatID(int id, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetFloatStringDamp(string name, float value, float dampTime, float deltaTime);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetFloatIDDamp(int id, float value, float dampTime, float deltaTime);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern bool GetBoolString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern bool GetBoolID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetBoolString(string name, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetBoolID(int id, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern int GetIntegerString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern int GetIntegerID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetIntegerString(string name, int value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetIntegerID(int id, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void GetVectorString(string name, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void GetVectorID(int id, out Vector3 value);

        private void SetVectorString(string name, Vector3 value) { INTERNAL_CALL_SetVectorString(this, name, ref value); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_SetVectorString(Animator self, string name, ref Vector3 value);
        private void SetVectorID(int id, Vector3 value) { INTERNAL_CALL_SetVectorID(this, id, ref value); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_SetVectorID(Animator self, int id, ref Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)] private extern void GetQuaternionString(string name, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void GetQuaternionID(int id, out Quaternion value);

        private void SetQuaternionString(string name, Quaternion value) { INTERNAL_CALL_SetQuaternionString(this, name, ref value); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_SetQuaternionString(Animator self, string name, ref Quaternion value);
        private void SetQuaternionID(int id, Quaternion value) { INTERNAL_CALL_SetQuaternionID(this, id, ref value); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_SetQuaternionID(Animator self, int id, ref Quaternion value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern bool IsParameterControlledByCurveString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern bool IsParameterControlledByCurveID(int id);

        // The CRC-32 of the name's UTF-8 bytes as a signed int; 0 for null and for "".
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int StringToHash(string name);

        public extern bool isHuman
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern float humanScale
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public Vector3 deltaPosition
        {
            get { Vector3 value; get_deltaPosition(out value); return value; }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void get_deltaPosition(out Vector3 value);
        public Quaternion deltaRotation
        {
            get { Quaternion value; get_deltaRotation(out value); return value; }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void get_deltaRotation(out Quaternion value);

        public Vector3 rootPosition
        {
            get
            {
                Vector3 value;
                INTERNAL_get_rootPosition(out value);
                return value;
            }
            set { INTERNAL_set_rootPosition(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_rootPosition(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_rootPosition(ref Vector3 value);

        public Quaternion rootRotation
        {
            get
            {
                Quaternion value;
                INTERNAL_get_rootRotation(out value);
                return value;
            }
            set { INTERNAL_set_rootRotation(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_rootRotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_rootRotation(ref Quaternion value);

        public extern bool applyRootMotion
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool animatePhysics
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float gravityWeight
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // The body (centre of mass) position and rotation.
        public Vector3 bodyPosition
        {
            get
            {
                Vector3 value;
                INTERNAL_get_bodyPosition(out value);
                return value;
            }
            set { INTERNAL_set_bodyPosition(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_bodyPosition(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_bodyPosition(ref Vector3 value);

        public Quaternion bodyRotation
        {
            get
            {
                Quaternion value;
                INTERNAL_get_bodyRotation(out value);
                return value;
            }
            set { INTERNAL_set_bodyRotation(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_bodyRotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_bodyRotation(ref Quaternion value);

        public Vector3 GetIKPosition(AvatarIKGoal goal) { Vector3 value; GetIKPosition(goal, out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void GetIKPosition(AvatarIKGoal goal, out Vector3 value);
        public Quaternion GetIKRotation(AvatarIKGoal goal) { Quaternion value; GetIKRotation(goal, out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void GetIKRotation(AvatarIKGoal goal, out Quaternion value);

        public void SetIKPosition(AvatarIKGoal goal, Vector3 goalPosition) { INTERNAL_CALL_SetIKPosition(this, goal, ref goalPosition); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_SetIKPosition(Animator self, AvatarIKGoal goal, ref Vector3 goalPosition);
        public void SetIKRotation(AvatarIKGoal goal, Quaternion goalRotation) { INTERNAL_CALL_SetIKRotation(this, goal, ref goalRotation); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_SetIKRotation(Animator self, AvatarIKGoal goal, ref Quaternion goalRotation);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetIKPositionWeight(AvatarIKGoal goal);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetIKRotationWeight(AvatarIKGoal goal);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetIKPositionWeight(AvatarIKGoal goal, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetIKRotationWeight(AvatarIKGoal goal, float value);

        public void SetLookAtPosition(Vector3 lookAtPosition) { INTERNAL_CALL_SetLookAtPosition(this, ref lookAtPosition); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_SetLookAtPosition(Animator self, ref Vector3 lookAtPosition);

        // Body, head and eyes weights are each multiplied by weight; the clamp weight is kept.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetLookAtWeight(float weight, float bodyWeight, float headWeight, float eyesWeight, float clampWeight);
        public void SetLookAtWeight(float weight, float bodyWeight, float headWeight, float eyesWeight) { SetLookAtWeight(weight, bodyWeight, headWeight, eyesWeight, 0.5f); }
        public void SetLookAtWeight(float weight, float bodyWeight, float headWeight) { SetLookAtWeight(weight, bodyWeight, headWeight, 0.0f, 0.5f); }
        public void SetLookAtWeight(float weight, float bodyWeight) { SetLookAtWeight(weight, bodyWeight, 1.0f, 0.0f, 0.5f); }
        public void SetLookAtWeight(float weight) { SetLookAtWeight(weight, 0.0f, 1.0f, 0.0f, 0.5f); }

        public extern bool stabilizeFeet
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int layerCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string GetLayerName(int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetLayerWeight(int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetLayerWeight(int layerIndex, float weight);
        public AnimatorStateInfo GetCurrentAnimatorStateInfo(int layerIndex) { AnimatorStateInfo value; GetCurrentAnimatorStateInfo(layerIndex, out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void GetCurrentAnimatorStateInfo(int layerIndex, out AnimatorStateInfo value);
        public AnimatorStateInfo GetNextAnimatorStateInfo(int layerIndex) { AnimatorStateInfo value; GetNextAnimatorStateInfo(layerIndex, out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void GetNextAnimatorStateInfo(int layerIndex, out AnimatorStateInfo value);
        public AnimatorTransitionInfo GetAnimatorTransitionInfo(int layerIndex) { AnimatorTransitionInfo value; GetAnimatorTransitionInfo(layerIndex, out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void GetAnimatorTransitionInfo(int layerIndex, out AnimatorTransitionInfo value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AnimationInfo[] GetCurrentAnimationClipState(int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AnimationInfo[] GetNextAnimationClipState(int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsInTransition(int layerIndex);

        public extern float feetPivotActive
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float pivotWeight
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public Vector3 pivotPosition
        {
            get { Vector3 value; get_pivotPosition(out value); return value; }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void get_pivotPosition(out Vector3 value);

        // Pulls the body part (0 to 5) to the position and rotation between the two normalized times.
        public void MatchTarget(Vector3 matchPosition, Quaternion matchRotation, int targetBodyPart, MatchTargetWeightMask weightMask, float startNormalizedTime, float targetNormalizedTime)
        {
            INTERNAL_CALL_MatchTarget(this, ref matchPosition, ref matchRotation, targetBodyPart, ref weightMask, startNormalizedTime, targetNormalizedTime);
        }
        public void MatchTarget(Vector3 matchPosition, Quaternion matchRotation, int targetBodyPart, MatchTargetWeightMask weightMask, float startNormalizedTime)
        {
            MatchTarget(matchPosition, matchRotation, targetBodyPart, weightMask, startNormalizedTime, 1.0f);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_MatchTarget(Animator self, ref Vector3 matchPosition, ref Quaternion matchRotation, int targetBodyPart, ref MatchTargetWeightMask weightMask, float startNormalizedTime, float targetNormalizedTime);

        // true: the match completes at the next evaluation; false: it stops now.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void InterruptMatchTarget(bool completeMatch);
        public void InterruptMatchTarget() { InterruptMatchTarget(true); }

        public extern bool isMatchingTarget
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern float speed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ForceStateNormalizedTime(float normalizedTime);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetTarget(int targetIndex, float targetNormalizedTime);

        public Vector3 targetPosition
        {
            get { Vector3 value; get_targetPosition(out value); return value; }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void get_targetPosition(out Vector3 value);
        public Quaternion targetRotation
        {
            get { Quaternion value; get_targetRotation(out value); return value; }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void get_targetRotation(out Quaternion value);

        // Whether the animator drives the transform.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsControlled(Transform transform);
        // The transform bound to the human bone, or null.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Transform GetBoneTransform(int humanBoneId);

        // 0 always animate, 1 only while one of its renderers is visible.
        public extern int cullingMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void StartPlayback();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void StopPlayback();

        // Only in playback; -1 otherwise.
        public extern float playbackTime
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void StartRecording(int frameCount);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void StopRecording();

        // Read only in effect: the setters do nothing.
        public extern float recorderStartTime
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float recorderStopTime
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // Only an animator controller replaces the current one; null changes nothing.
        public extern RuntimeAnimatorController runtimeAnimatorController
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern Avatar avatar
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool layersAffectMassCenter
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float leftFeetBottomHeight
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern float rightFeetBottomHeight
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern bool isInManagerList
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern bool logWarnings
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
