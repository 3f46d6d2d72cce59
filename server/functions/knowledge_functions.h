#pragma once

namespace server {

class FunctionRegistry;

// "bootstrapKnowledge": the client brief, constraints and promotion calendar become accepted
// cards in the project's knowledge; the website and pasted-notes imports need the hosted service.
void registerKnowledgeFunctions(FunctionRegistry &registry);

} // namespace server
