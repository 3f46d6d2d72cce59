brisko_add_test(test_dash_kit SOURCES test_dash_kit.cpp LIBS brisko_app)
brisko_add_test(test_dash_chart SOURCES test_dash_chart.cpp LIBS brisko_app)
brisko_add_test(test_dash_bodies SOURCES test_dash_bodies.cpp ../hosted_dashboard.cpp ../hosted_dashboard.h ../dashboard_workspace.h LIBS brisko_app)
