#pragma once
// What the rendering tests' fixtures share, whichever device fixture they stand on: the engine's
// classes started once, a render manager over the 64 x 64 headless surface and the render settings
// in their manager slots, and the game objects and assets a test made, destroyed with the scene.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/SerializeTypes.h"

#include <string>
#include <vector>

class Camera;
class GameObject;
class Material;
class Mesh;
class MeshRenderer;
class Object;
class RenderManager;
class RenderSettings;
class Shader;

class RenderTestScene
{
public:
    // The manager (window 0, 0, 64, 64) and freshly reset settings, set in their slots.
    void Create();
    // The game objects, then the assets, the manager, the renderer scene and the settings; nothing
    // when Create did not run (a skipped test).
    void Destroy();

    // A game object of the given components, destroyed with the scene.
    GameObject& NewGameObject(const std::string& name, const std::vector<std::string>& components);
    // A camera at the position (near 0.5, far 100); the components beyond Transform and Camera.
    Camera& NewCamera(const Vector3f& position, const std::vector<std::string>& extraComponents = {});
    Shader* NewShader(const std::string& text);
    Material* NewMaterial(Shader* shader);
    Mesh* NewMesh(const Vector3f* positions, const Vector3f* normals, int vertexCount, const UInt32* triangles, int indexCount);
    // A unit quad in the xy plane, centred, facing -z (towards a camera looking down +z).
    Mesh* NewQuadFacingBack();
    // A mesh renderer of the mesh and materials at the position and scale.
    MeshRenderer& NewMeshRenderer(Mesh* mesh, const std::vector<Material*>& materials, const Vector3f& position,
                                  const Vector3f& scale = Vector3f::one);
    // The frame of the on-screen cameras, as the player loop draws it.
    void RenderFrame();

    RenderManager* manager = nullptr;
    RenderSettings* settings = nullptr;
    std::vector<GameObject*> gameObjects;
    std::vector<Object*> objects;
};

// Registers the classes every rendering suite draws with: assets (text, shader, material, mesh),
// mesh renderers, cameras, lights, the render, time and lighting managers. A suite calls it from
// its own registration and adds its own classes after.
void RegisterRenderTestClasses();
// Starts the engine's classes and message tables, once per process.
void StartRenderTestEngine();
// The device's current value of a built-in vector (a test failure for an unknown name).
Vector4f BuiltinVector(const char* name);
// A pixel read back as RGBA, each channel within 2 of the expected.
void ExpectPixel(const std::vector<unsigned char>& pixel, int r, int g, int b, const char* what);
