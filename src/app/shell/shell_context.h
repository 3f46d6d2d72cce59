#pragma once

class AuthController;
class AuthService;
class ChatService;
class FirebaseServices;
class OrganisationController;
class OrganisationService;
class ProjectService;
class ShellController;
class ShellRegistry;
class ThemeController;

// The shared services and controllers the gates, the sign-in screens and the shell use. The root
// fills it from its service tree; everything it names outlives every view that holds it.
struct ShellContext {
    FirebaseServices &firebase;
    AuthService &authService;
    AuthController &authController;
    OrganisationService &organisationService;
    OrganisationController &organisationController;
    ProjectService &projectService;
    ChatService &chatService;
    ShellController &shell;
    ThemeController &theme;
    ShellRegistry &registry;
};
