brisko_add_test(test_studio_records SOURCES test_studio_records.cpp LIBS brisko_app)
brisko_add_test(test_studio_catalog_layer SOURCES test_studio_catalog_layer.cpp LIBS brisko_app)
brisko_add_test(test_studio_service SOURCES test_studio_service.cpp studio_hosted_fixture.cpp studio_hosted_fixture.h studio_workspace.h LIBS brisko_app)
brisko_add_test(test_studio_functions SOURCES test_studio_functions.cpp studio_hosted_fixture.cpp studio_hosted_fixture.h studio_workspace.h LIBS brisko_app)
brisko_add_test(test_studio_painter SOURCES test_studio_painter.cpp LIBS brisko_app)
brisko_add_test(test_studio_renderer SOURCES test_studio_renderer.cpp studio_hosted_fixture.cpp studio_hosted_fixture.h studio_workspace.h LIBS brisko_app)
brisko_add_test(test_studio_widgets SOURCES test_studio_widgets.cpp LIBS brisko_app)
brisko_add_test(test_studio_composer SOURCES test_studio_composer.cpp studio_composer_fakes.h LIBS brisko_app)
brisko_add_test(test_studio_runs SOURCES test_studio_runs.cpp studio_composer_fakes.h LIBS brisko_app)
brisko_add_test(test_studio_framing SOURCES test_studio_framing.cpp studio_composer_fakes.h LIBS brisko_app)
brisko_add_test(test_studio_video SOURCES test_studio_video.cpp LIBS brisko_app)
# A one-second H.264 clip with a quiet AAC track (96 × 64), made for these tests with ffmpeg's test source.
qt_add_resources(test_studio_video "studio_video_clip" PREFIX "/studio" BASE ${CMAKE_CURRENT_LIST_DIR}/data
                 FILES ${CMAKE_CURRENT_LIST_DIR}/data/loop_clip.mp4)
