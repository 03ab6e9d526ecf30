#pragma once
// Video for composition elements: the provider that makes their video children video entities
// (without alpha, looping and playing). The application installs it at start-up.
namespace QOREngine {

void InstallCompositionVideos();
void RemoveCompositionVideos();

}  // namespace QOREngine
