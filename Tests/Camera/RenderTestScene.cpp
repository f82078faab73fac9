/*
 * Builds and tears down a small engine world in which rendering tests can draw. Create puts a
 * render manager and render settings into the engine's manager slots, and the New helpers make
 * objects on top of them and record each one in gameObjects or objects. Destroy walks those two
 * lists, so whatever a helper returns belongs to the scene and a test must not delete it.
 * RenderFrame then draws through the manager, and the two free functions at the end check results.
 * StartRenderTestEngine must have run before any object is made.
 */
#include "Tests/Camera/RenderTestScene.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Renderer/MeshFilter.h"
#include "Runtime/Filters/Renderer/MeshRenderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

int RegisterClass_TimeManager();

void RegisterRenderTestClasses()
{
    RegisterClass_TextAsset();
    RegisterClass_Shader();
    RegisterClass_Material();
    RegisterClass_Mesh();
    RegisterMeshRendererClasses();
    RegisterClass_Camera();
    RegisterClass_RenderManager();
    RegisterClass_TimeManager();
    RegisterClass_Light();
    RegisterClass_RenderSettings();
    RegisterClass_LightProbes();
    RegisterClass_LightmapSettings();
}

void StartRenderTestEngine()
{
    // The initialiser of a function-local static runs on the first call only, so each fixture may
    // call this without starting the engine twice.
    static const bool started = [] {
        GameObject::InitializeMessageHandlers();
        InitializeManagerContext();
        CallInitializeClass();
        CallPostInitializeClass();
        GameObject::InitializeMessageIdentifiers();
        return true;
    }();
    (void)started;
}

void RenderTestScene::Create()
{
    manager = static_cast<RenderManager*>(Object::CreateByClassID(ClassID(RenderManager)));
    SetManagerSlot(ManagerContext::kRenderManager, manager);
    manager->SetWindowRect(Rectf(0, 0, 64, 64));
    settings = static_cast<RenderSettings*>(Object::CreateByClassID(ClassID(RenderSettings)));
    settings->Reset();
    SetManagerSlot(ManagerContext::kRenderSettings, settings);
}

void RenderTestScene::Destroy()
{
    // The manager doubles as the mark that Create ran. It is nulled below, so a second Destroy
    // does nothing either.
    if (manager == nullptr)
        return;
    // Each entry must still be alive here. Destroying a hierarchy takes the children along, so a
    // listed object must not be parented under another listed one.
    for (GameObject* gameObject : gameObjects)
        DestroyGameObjectHierarchy(*gameObject);
    gameObjects.clear();
    // Assets go after the game objects, because renderers and filters refer to them until they are
    // destroyed.
    for (Object* object : objects)
        DestroySingleObject(object);
    objects.clear();
    // The slot is emptied before the object is deleted, so no lookup through it can find a dead
    // manager. The settings below follow the same order.
    SetManagerSlot(ManagerContext::kRenderManager, nullptr);
    DestroySingleObject(manager);
    manager = nullptr;
    DestroyRendererScene();
    SetManagerSlot(ManagerContext::kRenderSettings, nullptr);
    DestroySingleObject(settings);
    settings = nullptr;
}

GameObject& RenderTestScene::NewGameObject(const std::string& name, const std::vector<std::string>& components)
{
    GameObject* gameObject = CreateGameObject(name, components);
    gameObjects.push_back(gameObject);
    return *gameObject;
}

Camera& RenderTestScene::NewCamera(const Vector3f& position, const std::vector<std::string>& extraComponents)
{
    std::vector<std::string> components = {"Transform", "Camera"};
    components.insert(components.end(), extraComponents.begin(), extraComponents.end());
    GameObject& gameObject = NewGameObject("Camera", components);
    gameObject.QueryComponent<Transform>()->SetPosition(position);
    Camera& camera = *gameObject.QueryComponent<Camera>();
    camera.SetNear(0.5f);
    camera.SetFar(100.0f);
    return camera;
}

Shader* RenderTestScene::NewShader(const std::string& text)
{
    Shader* shader = static_cast<Shader*>(Object::CreateByClassID(ClassID(Shader)));
    shader->Reset();
    shader->SetScript(text);
    objects.push_back(shader);
    return shader;
}

Material* RenderTestScene::NewMaterial(Shader* shader)
{
    Material* material = Material::CreateMaterial(*shader, 0);
    objects.push_back(material);
    return material;
}

Mesh* RenderTestScene::NewMesh(const Vector3f* positions, const Vector3f* normals, int vertexCount, const UInt32* triangles, int indexCount)
{
    Mesh* mesh = static_cast<Mesh*>(Object::CreateByClassID(ClassID(Mesh)));
    mesh->Reset();
    mesh->SetVertices(positions, vertexCount);
    mesh->SetNormals(normals, vertexCount);
    // EXPECT, not ASSERT, because a function returning a value cannot use ASSERT. After a failure
    // the mesh is still recorded and so still destroyed.
    EXPECT_TRUE(mesh->SetIndices(triangles, indexCount, 0, kPrimitiveTriangles));
    objects.push_back(mesh);
    return mesh;
}

Mesh* RenderTestScene::NewQuadFacingBack()
{
    const Vector3f positions[4] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
    const Vector3f normals[4] = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
    // Seen from -z with x to the right, both triangles run clockwise: 0, 2, 1 goes bottom left,
    // top right, bottom right.
    const UInt32 triangles[6] = {0, 2, 1, 0, 3, 2};
    return NewMesh(positions, normals, 4, triangles, 6);
}

MeshRenderer& RenderTestScene::NewMeshRenderer(Mesh* mesh, const std::vector<Material*>& materials, const Vector3f& position,
                                               const Vector3f& scale)
{
    GameObject& gameObject = NewGameObject("Quad", {"Transform", "MeshFilter", "MeshRenderer"});
    Transform& transform = *gameObject.QueryComponent<Transform>();
    transform.SetPosition(position);
    transform.SetLocalScale(scale);
    gameObject.QueryComponent<MeshFilter>()->SetSharedMesh(PPtr<Mesh>(mesh));
    MeshRenderer& renderer = *gameObject.QueryComponent<MeshRenderer>();
    // The count comes first so that each index set below has a slot. An empty list leaves no
    // materials.
    renderer.SetMaterialCount(int(materials.size()));
    for (size_t i = 0; i < materials.size(); ++i)
        renderer.SetMaterial(PPtr<Material>(materials[i]), int(i));
    return renderer;
}

void RenderTestScene::RenderFrame()
{
    manager->UpdateAllRenderers();
    GetGfxDevice().BeginFrame();
    manager->RenderCameras();
    GetGfxDevice().EndFrame();
}

Vector4f BuiltinVector(const char* name)
{
    int index = -1;
    EXPECT_TRUE(IsVectorBuiltinParam(name, &index)) << name;
    // An unknown name leaves index at -1, which yields a default vector instead of a read out of
    // range.
    return index >= 0 ? GetGfxDevice().GetBuiltinParamValues().GetVectorParam(index) : Vector4f();
}

void ExpectPixel(const std::vector<unsigned char>& pixel, int r, int g, int b, const char* what)
{
    // Stops this helper before it indexes a short readback, though the calling test goes on. Alpha
    // is not compared.
    ASSERT_EQ(pixel.size(), 4u);
    EXPECT_NEAR(pixel[0], r, 2) << what;
    EXPECT_NEAR(pixel[1], g, 2) << what;
    EXPECT_NEAR(pixel[2], b, 2) << what;
}
